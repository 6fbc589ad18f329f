// The console's page: the files of src/console/web, built into the program.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexra::console {

// Every file by its path from the web folder ("/index.html", "/views/settings.js").
const std::map<std::string_view, std::string_view>& web_files();

struct WebAsset {
  std::string_view body;
  std::string content_type;
};

// The file served for a URL path ("/" is "/index.html"); nullopt when there is none.
std::optional<WebAsset> find_web_asset(std::string_view path);

}  // namespace vexra::console
