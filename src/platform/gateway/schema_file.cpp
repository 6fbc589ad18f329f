/*
 * Reads schema files from a folder into ready Request objects, or into not-made ones that say why.
 * The schema name is checked first so that it can only name a file inside the folder. The file is
 * then read under a size cap, and parse_schema turns its lines into unique field names.
 * schema_names_in lists the names such files give, using the same name check.
 */
#include "platform/gateway/schema_file.h"

#include <algorithm>

#include "platform/text/case.h"
#include "platform/text/read_file.h"

namespace vexra::platform::gateway {

namespace {

constexpr std::size_t kMaxSchemaName = 100;
constexpr std::size_t kMaxFieldName = 64;
constexpr std::uintmax_t kMaxSchemaBytes = 64 * 1024;

bool valid_field_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxFieldName) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    // Control characters (below 0x20, and DEL) are refused; other bytes, UTF-8 included, pass.
    return u < 0x20 || u == 0x7f;
  });
}

}  // namespace

bool valid_schema_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxSchemaName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    // No '.', '/' or backslash can pass, so folder / (name + ".schema") never leaves the folder.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

Result<std::vector<std::string>> parse_schema(std::string_view text) {
  std::vector<std::string> names;
  std::size_t line_no = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_no;
    // Drops the '\r' of CRLF files before trimming.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim_blanks(line);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(line_no);
    if (!valid_field_name(line)) return Error(Errc::parse, where + ": not a field name");
    for (const auto& n : names)
      if (text::iequals(n, line)) return Error(Errc::parse, where + ": field " + std::string(line) + " named twice");
    names.emplace_back(line);
  }
  if (names.empty()) return Error(Errc::parse, "no field named");
  return names;
}

Request request_from_schema_file(const std::filesystem::path& folder, const std::string& name, std::string* why) {
  auto say = [&](std::string text) {
    if (why) *why = std::move(text);
  };
  if (!valid_schema_name(name)) {
    say("\"" + name + "\" is not a schema name");
    return Request::not_made(name, "", Request::kInvalidSchema);
  }
  const std::filesystem::path path = folder / (name + std::string(kSchemaExtension));
  auto bytes = text::read_file_bytes(path, kMaxSchemaBytes);
  if (!bytes) {
    say(bytes.error().message);
    // Only a missing file is kSchemaNotFound; any other read failure counts as an invalid schema.
    const int code = bytes.error().code == Errc::not_found ? Request::kSchemaNotFound : Request::kInvalidSchema;
    return Request::not_made(name, path.string(), code);
  }
  auto fields = parse_schema(*bytes);
  if (!fields) {
    say(path.string() + ": " + fields.error().message);
    return Request::not_made(name, path.string(), Request::kInvalidSchema);
  }
  return Request::from_schema(name, path.string(), *fields);
}

std::vector<std::string> schema_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code forms never throw. A folder that cannot be opened gives an empty list, and an
  // error partway through ends the loop with the names found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    if (p.extension() != kSchemaExtension) continue;
    std::string stem = p.stem().string();
    if (valid_schema_name(stem) && it->is_regular_file(ec)) out.push_back(std::move(stem));
  }
  // Sorted so the listing does not depend on directory order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vexra::platform::gateway
