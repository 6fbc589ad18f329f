/*
 * Serves the built-in console page files by URL path, with a content type chosen from the path's
 * extension.
 */
#include "console/web_assets.h"

namespace vexra::console {

namespace {

std::string content_type_of(std::string_view path) {
  auto ends = [&](std::string_view ext) {
    // The suffix test is case-sensitive, so "logo.PNG" is served as application/octet-stream.
    return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  return "application/octet-stream";
}

}  // namespace

std::optional<WebAsset> find_web_asset(std::string_view path) {
  // The remap happens before both the lookup and the type choice, so "/" serves index.html as
  // text/html.
  if (path == "/") path = "/index.html";
  const auto& files = web_files();
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return WebAsset{it->second, content_type_of(path)};
}

}  // namespace vexra::console
