// Whole-file reading and writing of template texts (HTML receipts, tracking documents).
// Inside the server the text is UTF-8; files are written as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::mail {

// Templates larger than this are refused rather than read whole.
inline constexpr std::uintmax_t kMaxTemplateBytes = 64u * 1024u * 1024u;

// The file's text as UTF-8, or "" when the file does not exist. The charset is, in order: a
// byte order mark; a <meta> charset in the head (a declared non-UTF-8 charset is converted and
// the declaration rewritten to utf-8, so the text stays truthful when saved); UTF-8 when the
// bytes are valid UTF-8; otherwise windows-1252, the charset of legacy templates.
// Errors (Errc::io, Errc::refused): the caller keeps the text it had.
Result<std::string> subReadHTMLFile(const std::filesystem::path& path);

// Writes text and a closing line end to the file, replacing it whole. The folder must exist.
Status subSaveHTMLFile(const std::filesystem::path& path, std::string_view text);

// The span of the charset value declared by the first <meta> tag that declares one within the
// first 8 KB of html ("x" in <meta charset="x"> or in content="text/html; charset=x");
// npos/0 when there is none.
struct CharsetSpan {
  std::size_t pos = std::string_view::npos;
  std::size_t length = 0;
};
CharsetSpan find_meta_charset(std::string_view html);

}  // namespace vexra::mail
