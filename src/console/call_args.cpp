/*
 * Reads typed fields out of a call's JSON arguments and builds one settings-grid row. Each reader
 * goes through field, which refuses arguments that are not an object or that lack the name, then
 * checks the JSON type before converting. Every refusal is an Errc::invalid_argument whose message
 * quotes the field's name.
 */
#include "console/call_args.h"

namespace vexra::console {

namespace {

Result<const Json*> field(const Json& args, const char* name) {
  if (!args.is_object()) return Error(Errc::invalid_argument, "the call's arguments are not an object");
  auto it = args.find(name);
  if (it == args.end()) return Error(Errc::invalid_argument, std::string("'") + name + "' is missing");
  // Points into args, so the result is valid only while args lives.
  return &*it;
}

Error wrong_type(const char* name, const char* want) {
  return Error(Errc::invalid_argument, std::string("'") + name + "' must be " + want);
}

}  // namespace

Result<std::string> text_arg(const Json& args, const char* name) {
  auto f = field(args, name);
  if (!f.ok()) return f.error();
  if (!(*f)->is_string()) return wrong_type(name, "a text");
  return (*f)->get<std::string>();
}

Result<std::int64_t> whole_arg(const Json& args, const char* name) {
  auto f = field(args, name);
  if (!f.ok()) return f.error();
  if (!(*f)->is_number_integer()) return wrong_type(name, "a whole number");
  return (*f)->get<std::int64_t>();
}

Result<std::optional<std::int64_t>> optional_whole_arg(const Json& args, const char* name) {
  // Only an object argument gives nullopt for an absent or null field. Arguments that are not an
  // object fall through to whole_arg, which refuses them as not an object.
  if (args.is_object() && (!args.contains(name) || args.at(name).is_null())) return std::optional<std::int64_t>{};
  auto n = whole_arg(args, name);
  if (!n.ok()) return n.error();
  return std::optional<std::int64_t>{*n};
}

Result<std::vector<std::string>> texts_arg(const Json& args, const char* name) {
  auto f = field(args, name);
  if (!f.ok()) return f.error();
  if (!(*f)->is_array()) return wrong_type(name, "a list of texts");
  std::vector<std::string> out;
  for (const Json& v : **f) {
    // One element that is not a text refuses the whole list, and no partial list is returned.
    if (!v.is_string()) return wrong_type(name, "a list of texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

Json setting_row(int row, const std::string& label, const char* type, const std::string& value) {
  return Json{{"row", row}, {"label", label}, {"type", type}, {"value", value}};
}

}  // namespace vexra::console
