/*
 * Reads template files into UTF-8 and writes them back atomically. decode settles the charset in
 * this order: a byte order mark, a <meta> charset found by find_meta_charset, UTF-8 validity, then
 * the default charset. A converted text has its declaration rewritten to utf-8.
 */
#include "mail/template_file.h"

#include "platform/files/atomic_file.h"
#include "platform/text/case.h"
#include "platform/text/charset.h"
#include "platform/text/read_file.h"

namespace vexra::mail {
namespace text = platform::text;

namespace {

constexpr std::size_t kMetaWindow = 8192;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string_view span_text(std::string_view s, CharsetSpan span) {
  return span.pos == std::string_view::npos ? std::string_view() : s.substr(span.pos, span.length);
}

std::string decode(std::string_view bytes) {
  // A UTF-8 mark is dropped and the rest repaired as UTF-8 with no further checks; a UTF-16 mark
  // is converted, and if that conversion fails the bytes fall through to the checks below.
  if (bytes.starts_with("\xEF\xBB\xBF")) return text::repair_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    auto wide = text::to_utf8(bytes, "UTF-16");
    if (wide) return std::move(wide.value());
  }
  const std::string declared(span_text(bytes, find_meta_charset(bytes)));
  if (!declared.empty() && !text::is_utf8_label(declared)) {
    auto converted = text::to_utf8(bytes, declared);
    if (converted) {
      std::string out = std::move(converted.value());
      const CharsetSpan span = find_meta_charset(out);
      // The span is searched again in the converted text because conversion can shift the byte
      // offsets before the declaration.
      if (span.pos != std::string::npos) out.replace(span.pos, span.length, "utf-8");
      return out;
    }
    // An unknown charset name: judge by the bytes, as for an undeclared file.
  }
  if (text::is_valid_utf8(bytes)) return std::string(bytes);
  // A UTF-8 declaration over invalid bytes is repaired rather than read as the default charset.
  if (!declared.empty() && text::is_utf8_label(declared)) return text::repair_utf8(bytes);
  // If even the default charset cannot convert the bytes, they are repaired as UTF-8.
  return text::to_utf8(bytes, text::kDefaultCharset).value_or(text::repair_utf8(bytes));
}

}  // namespace

CharsetSpan find_meta_charset(std::string_view html) {
  const std::string_view head = html.substr(0, kMetaWindow);
  for (auto meta = text::ifind(head, "<meta"); meta != std::string_view::npos;
       meta = text::ifind(head, "<meta", meta + 5)) {
    const auto end = head.find('>', meta);
    if (end == std::string_view::npos) break;
    const std::string_view tag = head.substr(meta, end - meta);
    auto pos = text::ifind(tag, "charset");
    if (pos == std::string_view::npos) continue;
    // Skips "charset", optional blanks, "=", blanks and one opening quote; the value then ends at
    // a blank, a quote, ";" or "/".
    pos += 7;
    while (pos < tag.size() && is_space(tag[pos])) ++pos;
    if (pos >= tag.size() || tag[pos] != '=') continue;
    ++pos;
    while (pos < tag.size() && is_space(tag[pos])) ++pos;
    if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) ++pos;
    std::size_t stop = pos;
    while (stop < tag.size() && !is_space(tag[stop]) && tag[stop] != '"' && tag[stop] != '\'' &&
           tag[stop] != ';' && tag[stop] != '/') {
      ++stop;
    }
    if (stop == pos) continue;
    // tag starts at meta within head, and head starts at offset 0 of html, so meta + pos is an
    // offset into html.
    return {meta + pos, stop - pos};
  }
  return {};
}

Result<std::string> subReadHTMLFile(const std::filesystem::path& path) {
  auto bytes = text::read_file_bytes(path, kMaxTemplateBytes);
  if (!bytes) {
    // Only not_found becomes an empty text; any other read error is passed back.
    if (bytes.error().code == Errc::not_found) return std::string();
    return bytes.error();
  }
  return decode(*bytes);
}

Status subSaveHTMLFile(const std::filesystem::path& path, std::string_view text) {
  std::string content(text);
  content += '\n';
  // Filled copies are remade from their templates; the mail that carries one is flushed.
  return platform::files::write_file_atomic(path, content, platform::files::Sync::working_copy);
}

}  // namespace vexra::mail
