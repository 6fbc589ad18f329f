/*
 * Turns outside bytes into a parsed XmlDocument. load_xml refuses oversize input and converts
 * 8-bit input to UTF-8 using the encoding named in the XML declaration. It then parses with
 * pugixml and refuses documents that carry a DOCTYPE or nest deeper than the limit. Wide UTF-16/32
 * input goes to pugixml unchanged for its own detection. Parse errors carry a line and column from
 * where(), and load_xml_file puts a bounded file read in front and prefixes messages with the
 * path.
 */
#include "platform/text/xml.h"

#include <algorithm>

#include <pugixml.hpp>

#include "platform/text/case.h"
#include "platform/text/charset.h"
#include "platform/text/read_file.h"

namespace vexra::platform::text {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Wide encodings (a UTF-16/32 byte order mark, or NUL bytes among the first characters) are
// detected and converted by pugixml itself.
bool is_wide_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE")) return true;
  const auto head = bytes.substr(0, 4);
  // A NUL in the first four bytes means a wide encoding without a byte order mark, since '<' then
  // has zero bytes beside it.
  return head.find('\0') != std::string_view::npos;
}

// Measures depth with an explicit pre-order walk instead of recursion, so a very deep tree cannot
// exhaust the stack. Every node kind counts, a text node one level below its element; a document
// with no nodes gives 0.
std::size_t depth_of(const pugi::xml_document& doc) {
  std::size_t depth = 0, deepest = 0;
  pugi::xml_node node = doc.first_child();
  if (node) depth = 1;
  while (node) {
    deepest = std::max(deepest, depth);
    if (node.first_child()) {
      node = node.first_child();
      ++depth;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      // Climbing back to the document node means the last top-level node is finished.
      if (node == doc) return deepest;
    }
    if (node) node = node.next_sibling();
  }
  return deepest;
}

bool has_doctype(const pugi::xml_document& doc) {
  for (pugi::xml_node n : doc.children()) {
    if (n.type() == pugi::node_doctype) return true;
  }
  return false;
}

std::string where(std::string_view buffer, std::ptrdiff_t offset, bool utf8) {
  if (offset < 0) return {};
  const auto at = std::min<std::size_t>(static_cast<std::size_t>(offset), buffer.size());
  // Wide input gets only the offset; lines and columns are counted over UTF-8 bytes.
  if (!utf8) return " at offset " + std::to_string(at);
  const auto before = buffer.substr(0, at);
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const auto line_start = before.rfind('\n');
  const auto column = at - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return " at line " + std::to_string(line) + ", column " + std::to_string(column) + " (offset " +
         std::to_string(at) + ")";
}

// An 8-bit buffer that claims a wide encoding was plainly saved as UTF-8 by its writer.
bool names_wide_encoding(std::string_view charset) {
  // Position 0 means the name begins with one of these, so "UTF-16LE" counts as well.
  return ifind(charset, "UTF-16") == 0 || ifind(charset, "UTF-32") == 0 || ifind(charset, "UCS") == 0;
}

}  // namespace

std::string declared_xml_encoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (!bytes.starts_with("<?xml")) return {};
  const auto end = bytes.find("?>");
  if (end == std::string_view::npos) return {};
  const std::string_view decl = bytes.substr(0, end);
  // Only the text before "?>" is searched, and the first "encoding" in it is taken.
  auto pos = decl.find("encoding");
  if (pos == std::string_view::npos) return {};
  // Steps over the eight letters of "encoding"; blanks, tabs and line breaks may sit on either
  // side of '='.
  pos += 8;
  while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n')) ++pos;
  if (pos >= decl.size() || decl[pos] != '=') return {};
  ++pos;
  while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n')) ++pos;
  if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  const char quote = decl[pos];
  const auto close = decl.find(quote, pos + 1);
  if (close == std::string_view::npos) return {};
  // The value between matching quotes of either kind: "encoding = 'ISO-8859-1'" yields ISO-8859-1,
  // and an unclosed quote gives "".
  return std::string(decl.substr(pos + 1, close - pos - 1));
}

Result<XmlDocument> load_xml(std::string_view bytes, const XmlLimits& limits) {
  if (bytes.size() > limits.max_bytes) {
    return Error(Errc::refused, "XML document of " + std::to_string(bytes.size()) +
                                    " bytes exceeds the limit of " + std::to_string(limits.max_bytes) + " bytes");
  }

  std::string buffer;
  pugi::xml_encoding encoding = pugi::encoding_utf8;
  const bool wide = is_wide_encoding(bytes);
  // Wide input is copied unchanged and parsed with encoding_auto, so pugixml reads the byte order
  // mark or NUL pattern itself.
  if (wide) {
    buffer.assign(bytes);
    encoding = pugi::encoding_auto;
  } else {
    // A missing declaration, or one claiming UTF-16/32 in 8-bit bytes, is read as UTF-8; any other
    // name goes to to_utf8_or_legacy.
    const std::string declared = declared_xml_encoding(bytes);
    const bool as_utf8 = declared.empty() || names_wide_encoding(declared);
    // An encoding name nobody knows is read as the legacy code page, like an undeclared file.
    buffer = to_utf8_or_legacy(bytes, as_utf8 ? std::string_view("UTF-8") : std::string_view(declared));
  }

  XmlDocument loaded;
  loaded.doc_ = std::make_unique<pugi::xml_document>();
  pugi::xml_document* doc = loaded.doc_.get();
  // parse_doctype keeps the DOCTYPE as a node in the tree, which has_doctype needs; without it
  // pugixml skips the declaration silently.
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  // load_buffer copies the buffer into the document, so the local buffer may go out of scope on
  // return.
  const pugi::xml_parse_result parsed = doc->load_buffer(buffer.data(), buffer.size(), options, encoding);
  // The offset refers to buffer, the converted text, so line and column are those of the UTF-8
  // form.
  if (!parsed) {
    return Error(Errc::parse, std::string("XML is not well-formed: ") + parsed.description() +
                                  where(buffer, parsed.offset, !wide));
  }
  // Checked before depth, so a document failing both reports the DOCTYPE.
  if (has_doctype(*doc)) {
    return Error(Errc::refused, "XML with a DOCTYPE declaration is not accepted");
  }
  // Depth is measured on the finished tree: nested(9) against a limit of 8 reports "depth 9".
  if (const auto depth = depth_of(*doc); depth > limits.max_depth) {
    return Error(Errc::refused, "XML nesting depth " + std::to_string(depth) + " exceeds the limit of " +
                                    std::to_string(limits.max_depth));
  }
  return loaded;
}

Result<XmlDocument> load_xml_file(const std::filesystem::path& path, const XmlLimits& limits) {
  // The same max_bytes bounds the file read, so an oversized file is refused before it is read and
  // load_xml's own size check then passes.
  auto bytes = read_file_bytes(path, limits.max_bytes);
  if (!bytes) return bytes.error();
  auto doc = load_xml(*bytes, limits);
  // Keeps the error code and prefixes the path, so a message ends in "bad.xml: XML is not
  // well-formed…" for that file.
  if (!doc) return Error(doc.error().code, path.string() + ": " + doc.error().message);
  return doc;
}

}  // namespace vexra::platform::text
