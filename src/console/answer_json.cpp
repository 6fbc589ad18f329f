#include "console/answer_json.h"

#include "platform/text/charset.h"

namespace vexra::console {

namespace {

using platform::text::utf8_or_legacy;

Json shown_texts(const Json& j) {
  if (j.is_string()) return utf8_or_legacy(j.get_ref<const std::string&>());
  if (j.is_array()) {
    Json out = Json::array();
    for (const auto& e : j) out.push_back(shown_texts(e));
    return out;
  }
  if (j.is_object()) {
    Json out = Json::object();
    for (const auto& [key, value] : j.items()) out[utf8_or_legacy(key)] = shown_texts(value);
    return out;
  }
  return j;
}

}  // namespace

std::string answer_json(const Json& answer) {
  // Nearly every answer is UTF-8 throughout: it is only copied when it is not.
  try {
    return answer.dump();
  } catch (const Json::type_error&) {
  }
  return shown_texts(answer).dump();
}

}  // namespace vexra::console
