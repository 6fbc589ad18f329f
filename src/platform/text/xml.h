// Loading XML that comes from outside (form files, Planning Portal files) into a pugixml DOM,
// with the checks such input needs:
// - a size limit (checked before reading) and a nesting-depth limit (checked after parsing;
//   pugixml's parser is not recursive, so depth costs nothing until the tree is walked);
// - no DTD processing: a document with a DOCTYPE declaration is refused (Errc::refused).
//   pugixml never fetches or expands entities itself, but a document that declares its own
//   entities would silently read as unexpanded "&name;" text, so we refuse it instead;
// - the encoding named in the XML declaration is honoured: non-UTF-8 charsets (windows-1252,
//   ISO-8859-1, any iconv name) are transcoded to UTF-8 before parsing; UTF-16/32 with a byte
//   order mark is left to pugixml. Every text of the result is UTF-8.
// Element names keep their prefixes exactly as written; namespaces are not resolved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/result.h"

namespace vexra::platform::text {

struct XmlLimits {
  std::uintmax_t max_bytes = 32u * 1024u * 1024u;
  std::size_t max_depth = 256;
};

using XmlDocument = std::unique_ptr<pugi::xml_document>;

// Errors: Errc::not_found (no such file), Errc::io (unreadable), Errc::refused (a limit or a
// DOCTYPE), Errc::parse (not well-formed, unknown declared encoding; with line and column).
Result<XmlDocument> load_xml_file(const std::filesystem::path& path, const XmlLimits& limits = {});
Result<XmlDocument> load_xml(std::string_view bytes, const XmlLimits& limits = {});

// The encoding pseudo-attribute of the XML declaration at the start of bytes (after an optional
// UTF-8 byte order mark), or "" when there is no declaration or it names none.
std::string declared_xml_encoding(std::string_view bytes);

}  // namespace vexra::platform::text
