// Loading XML that comes from outside (form files, Planning Portal files) into a read-only
// DOM, with the checks such input needs:
// - a size limit (checked before reading) and a nesting-depth limit (checked after parsing;
//   the parser is not recursive, so depth costs nothing until the tree is walked);
// - no DTD processing: a document with a DOCTYPE declaration is refused (Errc::refused).
//   The parser never fetches or expands entities itself, but a document that declares its
//   own entities would silently read as unexpanded "&name;" text, so we refuse it instead;
// - the encoding named in the XML declaration is honoured: non-UTF-8 charsets (windows-1252,
//   ISO-8859-1, any iconv name) are transcoded to UTF-8 before parsing; UTF-16/32 with a byte
//   order mark is left to the parser. A name that is no plain, known charset name is read as
//   the legacy code page. Every text of the result is UTF-8.
// Element names keep their prefixes exactly as written; namespaces are not resolved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace vexra::platform::text {

struct XmlLimits {
  std::uintmax_t max_bytes = 32u * 1024u * 1024u;
  std::size_t max_depth = 256;
};

struct XmlAttribute {
  std::string name;
  std::string value;
};

// One element of a loaded document, or none (false; every answer is then empty). A view:
// valid while its document lives.
class XmlElement {
 public:
  XmlElement() = default;
  explicit operator bool() const { return node_ != nullptr; }

  std::string name() const;
  // The element this one stands in; none for the root element.
  XmlElement parent() const;
  // The child elements, in document order.
  std::vector<XmlElement> children() const;
  // The first child element of exactly that name.
  XmlElement child(std::string_view name) const;
  // All the text below the element (character data and CDATA), in document order.
  std::string text() const;
  std::optional<XmlAttribute> first_attribute() const;
  // The element written out as it stands, without added white space.
  std::string xml() const;

 private:
  friend class XmlDocument;
  explicit XmlElement(pugi::xml_node_struct* node) : node_(node) {}
  pugi::xml_node_struct* node_ = nullptr;
};

// A loaded document, or none (false).
class XmlDocument {
 public:
  XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;
  ~XmlDocument();

  explicit operator bool() const { return doc_ != nullptr; }

  XmlElement root() const;
  // The elements of exactly that name anywhere in the document, in document order.
  std::vector<XmlElement> all(std::string_view name) const;
  XmlElement first(std::string_view name) const;

 private:
  friend Result<XmlDocument> load_xml(std::string_view bytes, const XmlLimits& limits);
  std::unique_ptr<pugi::xml_document> doc_;
};

// Errors: Errc::not_found (no such file), Errc::io (unreadable), Errc::refused (a limit or a
// DOCTYPE), Errc::parse (not well-formed, unknown declared encoding; with line and column).
Result<XmlDocument> load_xml_file(const std::filesystem::path& path, const XmlLimits& limits = {});
Result<XmlDocument> load_xml(std::string_view bytes, const XmlLimits& limits = {});

// The encoding pseudo-attribute of the XML declaration at the start of bytes (after an optional
// UTF-8 byte order mark), or "" when there is no declaration or it names none.
std::string declared_xml_encoding(std::string_view bytes);

}  // namespace vexra::platform::text
