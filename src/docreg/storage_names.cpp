/*
 * Builds a document's storage name "stem_sheet_rev" by one of two rules. MakeFileNo takes the stem
 * from StripSuffix and pads a numeric sheet with FormatSheet. It then filters each part through
 * safe_part, which keeps only ASCII letters, digits, "-", "_" and blanks and caps the length.
 * GetNewFileNo cuts the number by its own rule and replaces only a few characters. Unless told to
 * skip the check, it probes the folder with name_taken and appends "-2", "-3", ... until the name
 * is free.
 */
#include "docreg/storage_names.h"

#include <cmath>
#include <cstdio>

#include "core/status_log.h"
#include "core/text_routines.h"
#include "docreg/document_values.h"
#include "platform/text/case.h"
#include "platform/text/zero_pad.h"

namespace vexra::docreg {

using platform::text::ascii_upper;
using platform::text::trim_blanks;
using core::CleanStr;

namespace {

// Longest parts of a storage name, so name plus extension stays well inside a file name.
constexpr std::size_t kMaxStem = 150;
// Sheet and revision share this cap, so a MakeFileNo name is at most 150 + 20 + 20 + 2 = 192
// characters.
constexpr std::size_t kMaxPart = 20;

bool is_safe_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ' ';
}

// Every character outside the safe set (a multi-byte one counts once) becomes "-"; the
// result is cut to `max` characters.
std::string safe_part(std::string_view text, std::size_t max) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < max; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A continuation byte is skipped and its non-ASCII lead byte becomes "-", so "caf\xC3\xA9"
    // gives "caf-".
    if ((c & 0xC0) == 0x80) continue;  // rest of a multi-byte character
    out += is_safe_char(static_cast<char>(c)) ? static_cast<char>(c) : '-';
  }
  return out;
}

std::string replace_chars(std::string s, std::string_view from, char to) {
  for (char& c : s) {
    if (from.find(c) != std::string_view::npos) c = to;
  }
  return s;
}

}  // namespace

Result<std::string> StripSuffix(std::string_view number, std::string_view revision,
                                bool keep_separator) {
  if (revision.size() > number.size()) {
    return Error(Errc::invalid_argument, "the revision '" + std::string(revision) +
                                             "' is longer than the document number '" + std::string(number) + "'");
  }
  // The cut goes by length only, and the number need not end with the revision text: "AB-12" with
  // "12" leaves "AB-".
  std::string rest(number.substr(0, number.size() - revision.size()));
  // Only one separator goes: "A--B" less "B" is "A--", which becomes "A-".
  if (!keep_separator && !rest.empty() &&
      std::string_view("-/_\\.,+").find(rest.back()) != std::string_view::npos) {
    rest.pop_back();
  }
  return rest;
}

std::string FormatSheet(std::string_view sheet) {
  auto n = WholeNumber(sheet);
  if (!n) return std::string(sheet);
  double r = std::nearbyint(*n);
  // Beyond 1e15 the text is kept, so the cast to long long below stays in range.
  if (std::fabs(r) > 1e15) return std::string(sheet);
  long long v = static_cast<long long>(r);
  return v < 0 ? "-" + platform::text::zero_pad(-v, 2) : platform::text::zero_pad(v, 2);
}

Result<std::string> MakeFileNo(std::string_view base, std::string_view number,
                               std::string_view sheet, std::string_view revision) {
  std::string stem(trim_blanks(base));
  if (stem.empty() && !number.empty()) {
    auto s = StripSuffix(number, revision, false);
    if (!s) return s.error();
    stem = *s;
  }
  std::string sh = FormatSheet(CleanStr(sheet));
  std::string rev(trim_blanks(revision));
  stem = replace_chars(stem, "\\/.+", '-');
  return safe_part(stem, kMaxStem) + "_" + safe_part(sh, kMaxPart) + "_" + safe_part(rev, kMaxPart);
}

namespace {

// Whether a file of `folder` is named `name` or `name.<extension>`, ignoring case.
bool name_taken(const std::filesystem::path& folder, const std::string& name) {
  // With the error_code form, a missing or unreadable folder ends the loop and the name counts as
  // free.
  std::error_code ec;
  std::string upper = ascii_upper(name);
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string file = ascii_upper(it->path().filename().string());
    // Matches the whole name, or the name followed by ".", so "DOC_01_A" hits "doc_01_A.pdf" but
    // not "doc_01_AB.pdf".
    if (file == upper || (file.size() > upper.size() && file.compare(0, upper.size(), upper) == 0 &&
                          file[upper.size()] == '.')) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string> GetNewFileNo(const core::LogContext& ctx, std::string_view base,
                                 std::string_view number, std::string_view sheet,
                                 std::string_view revision, bool skip_check,
                                 const std::filesystem::path& folder) {
  std::string stem;
  if (!number.empty()) {
    stem = std::string(number);
    // A number of one or two characters keeps its revision, so "AB" with "B" stays "AB".
    if (stem.size() > 2) {
      if (revision.size() > stem.size()) {
        Error e(Errc::invalid_argument, "the revision is longer than the document number " + stem);
        core::log_failure(ctx, "GetNewFileNo", e);
        return e;
      }
      stem.resize(stem.size() - revision.size());
    }
    if (!stem.empty() && std::string_view("\\/.-_").find(stem.back()) != std::string_view::npos) {
      stem.pop_back();
    }
  } else {
    stem = trim_blanks(base);
  }
  // Unlike MakeFileNo, there is no cap and no other filtering, so "+" and "," stay. For example,
  // "A.B+C/1" with revision "1" is cut to "A.B+C/", loses the "/", and becomes "A-B+C".
  stem = replace_chars(std::string(trim_blanks(stem)), std::string_view("\\./\0", 4), '-');
  std::string sh(trim_blanks(sheet));
  if (sh.find('\0') != std::string::npos) sh = "01";
  sh = replace_chars(FormatSheet(sh), std::string_view("/\0", 2), '-');
  std::string rev = replace_chars(std::string(trim_blanks(revision)), std::string_view("/\0", 2), '-');
  std::string name = stem + "_" + sh + "_" + rev;

  // The loop has no upper bound; in the test, with doc_01_A and doc_01_A-2 present, it stops at
  // "-3".
  if (!skip_check && name_taken(folder, name)) {
    std::string free;
    for (int n = 2;; ++n) {
      free = name + "-" + std::to_string(n);
      if (!name_taken(folder, free)) break;
    }
    core::log_line(ctx, "The filename trying to be used already exists. It is being prevented: " +
                               name + " becomes " + free,
                   true);
    name = free;
  }
  return name;
}

// A dot inside a folder name counts too, so "a.dir/name" gives "a".
std::string StripExtension(std::string_view text) {
  std::size_t dot = text.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(text.substr(0, dot));
}

void FileNameOfPath(std::string_view path, std::string& name) {
  std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) name = std::string(path.substr(slash + 1));
}

}  // namespace vexra::docreg
