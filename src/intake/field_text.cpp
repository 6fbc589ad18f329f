/*
 * Provides small text helpers: per-character cleaning of field values, reducing a received
 * attachment name to its upper-cased base name, and building a submission's work folder path with
 * checks on its inputs.
 */
#include "intake/field_text.h"

#include "platform/mailbox/names.h"
#include "platform/text/case.h"
#include "platform/text/safe_name.h"

namespace vexra::intake {

std::string clean_field_value(std::string_view value, bool key_mode, bool lf_to_blank) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    char put = c;
    switch (c) {
      case '\r': case '\'': case ',': case ':': put = key_mode ? '-' : ' '; break;
      case '/': case '\\': if (key_mode) put = '-'; break;
      case '\n': if (lf_to_blank) put = ' '; break;
      default: break;
    }
    // Only blanks already written out collapse: in normal mode "a, b" becomes "a" then a blank for
    // ',' and the original blank is dropped, giving "a b". A leading blank is kept because `out`
    // is still empty.
    if (put == ' ' && !out.empty() && out.back() == ' ') continue;
    out += put;
  }
  return out;
}

std::string received_name(std::string_view name) {
  // A name ends at a NUL, as every name the mail reader gives does.
  name = name.substr(0, name.find('\0'));
  const std::string clean = platform::mailbox::attachment_name(name);
  const std::size_t cut = clean.find_last_of("/\\");
  // Both separators count, so "dir\\sub/a.pdf" yields "A.PDF".
  return platform::text::to_upper(cut == std::string::npos ? clean : clean.substr(cut + 1));
}

Result<std::filesystem::path> work_folder(const store::GeneralSettings& settings, std::string_view sub_id) {
  if (settings.TEMPDIR.empty()) return Error(Errc::invalid_argument, "the temporary folder (TEMPDIR) is not set");
  // The Sub ID becomes a path component, so it is checked before it is joined.
  if (!platform::text::is_safe_name(sub_id))
    return Error(Errc::refused, "Sub ID \"" + std::string(sub_id) + "\" is not a plain name");
  return std::filesystem::path(settings.TEMPDIR) / "VEXRA" / std::string(sub_id);
}

}  // namespace vexra::intake
