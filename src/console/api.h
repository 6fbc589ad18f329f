// The console's calls from the page: each view registers its named calls ("settings.load",
// "settings.save", ...). The web layer runs a call on the work thread for a signed-in operator
// whose CSRF token was checked, and sends back the JSON result, or the error's message.
// A call that needs a person (a question, a password, a file) asks through the server's ui
// host; the page shows it as a dialog while the call waits.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/server.h"
#include "platform/result.h"

namespace vexra::console {

using Json = nlohmann::json;
using ApiHandler = std::function<Result<Json>(Server&, const Json& args)>;

class ApiTable {
 public:
  // A later registration of the same name replaces the earlier one.
  void add(std::string name, ApiHandler handler) { calls_[std::move(name)] = std::move(handler); }
  const ApiHandler* find(std::string_view name) const {
    auto it = calls_.find(name);
    return it == calls_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : calls_) out.push_back(name);
    return out;
  }

 private:
  std::map<std::string, ApiHandler, std::less<>> calls_;
};

}  // namespace vexra::console
