/*
 * Converts between document record fields and the text the register maps into them or reads out of
 * them. SetDocValue looks up a settable column by its exact capital name in one table, then
 * handles the two dates, the two revision numbers and the time taken with the number and date
 * parsers above it, and reports bad names or out-of-range numbers in a box. GetDocFieldValue
 * uppercases the key and reads from a second, wider table or from a derived form. Values going in
 * are trimmed and cleaned with CleanFieldValue; values coming out are trimmed and passed through
 * CleanStr. Nothing here keeps state between calls.
 */
#include "docreg/document_values.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/boxes.h"
#include "docreg/server.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::ascii_upper;
using platform::text::trim_blanks;
using core::CleanStr;

// Only unset optionals are filled, so a date already set, even to the empty date, is kept.
void DefaultDocDates(DocumentRecord& record) {
  if (!record.DATE) record.DATE = DateTime::empty_date();
  if (!record.ISSDATE) record.ISSDATE = DateTime::empty_date();
}

std::string CleanFieldValue(std::string_view value, bool key_mode, bool lf_to_blank) {
  std::string out;
  out.reserve(value.size());
  // Holds " ", "x" or nothing, not the character itself. A dropped blank leaves it empty, so of
  // three blanks the first and third stay ("a   b" gives "a  b"), and a blank made from "," or ":"
  // swallows a real blank right after it.
  std::string_view previous;  // what the preceding character contributed
  for (char c : value) {
    std::string_view add;
    // add may point at buf, so it must be appended within this same pass of the loop.
    char buf = c;
    if (c == ' ' && previous == " ") {
      add = {};
    } else if (c == '\r' || c == '\'' || c == ',' || c == ':') {
      add = key_mode ? "-" : " ";
    } else if (c == '/' || c == '\\') {
      add = key_mode ? std::string_view("-") : std::string_view(&buf, 1);
    } else if (c == '\n' && lf_to_blank) {
      add = " ";
    } else {
      add = std::string_view(&buf, 1);
    }
    out.append(add);
    previous = add.empty() ? std::string_view() : (add == " " ? std::string_view(" ") : "x");
  }
  return out;
}

// Collects the sign, the digits and one point into a string for strtod, skipping blanks and tabs
// after the sign, and stops at the first other character: "1 2.5.3" gives 12.5, and nothing
// collected gives 0.
double LeadingNumber(std::string_view text) {
  std::string digits;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) digits += text[i++];
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t') continue;
    if (c >= '0' && c <= '9') digits += c;
    else if (c == '.' && !point) { point = true; digits += c; }
    else break;
  }
  return std::strtod(digits.c_str(), nullptr);
}

// strtod must consume the whole trimmed text and the result must be finite, so "12" passes while
// "12a", "inf" and "" do not; exponent forms such as "1e3" are accepted.
std::optional<double> WholeNumber(std::string_view text) {
  std::string t(trim_blanks(text));
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(t.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(d)) return std::nullopt;
  return d;
}

namespace {

// Reads at most max_digits digits from p and moves p past them even when it then fails for having
// fewer than min_digits; with at most four digits v cannot overflow.
bool read_number(std::string_view s, size_t& p, size_t min_digits, size_t max_digits, int& out) {
  size_t start = p;
  int v = 0;
  while (p < s.size() && p - start < max_digits && s[p] >= '0' && s[p] <= '9') {
    v = v * 10 + (s[p] - '0');
    ++p;
  }
  if (p - start < min_digits) return false;
  out = v;
  return true;
}

// Gregorian leap rule: 2000 and 2004 have a 29 February, 1900 does not; 31/02/2006 fails here.
bool valid_day(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= (m == 2 && leap ? 29 : days[m - 1]);
}

}  // namespace

// The stored form is tried first; otherwise day, month and year must share one separator, so
// "04/03-2026" is refused.
std::optional<DateTime> ParseDateText(std::string_view text) {
  std::string t(trim_blanks(text));
  if (auto iso = DateTime::parse(t); iso.ok()) return *iso;
  std::string_view s = t;
  size_t p = 0;
  DateTime d;
  if (!read_number(s, p, 1, 2, d.day) || p >= s.size()) return std::nullopt;
  char sep = s[p];
  if (sep != '/' && sep != '-' && sep != '.') return std::nullopt;
  ++p;
  if (!read_number(s, p, 1, 2, d.month) || p >= s.size() || s[p] != sep) return std::nullopt;
  ++p;
  size_t year_start = p;
  if (!read_number(s, p, 2, 4, d.year)) return std::nullopt;
  // Two-digit years pivot at 30: "05" becomes 2005 and "30" becomes 1930.
  if (p - year_start == 2) d.year += d.year < 30 ? 2000 : 1900;
  // Anything after the year must start with a blank and be a time: hours of one or two digits,
  // minutes of exactly two, and optional seconds of exactly two that end the text.
  if (p < s.size()) {
    if (s[p] != ' ') return std::nullopt;
    while (p < s.size() && s[p] == ' ') ++p;
    if (!read_number(s, p, 1, 2, d.hour) || p >= s.size() || s[p] != ':') return std::nullopt;
    ++p;
    if (!read_number(s, p, 2, 2, d.minute)) return std::nullopt;
    if (p < s.size()) {
      if (s[p] != ':') return std::nullopt;
      ++p;
      if (!read_number(s, p, 2, 2, d.second) || p != s.size()) return std::nullopt;
    }
  }
  // Ranges are checked only after parsing, so "25:00" reads its digits but the whole date is
  // refused.
  if (!valid_day(d.year, d.month, d.day) || d.hour > 23 || d.minute > 59 || d.second > 59) {
    return std::nullopt;
  }
  return d;
}

std::string FormatDayMonthYear(const std::optional<DateTime>& date) {
  if (!date) return "";
  return core::day_month_year(*date, '-');
}

namespace {

using TextMember = std::string DocumentRecord::*;

// Text columns SetDocValue may set, with the field each names.
const std::pair<const char*, TextMember> kSettableText[] = {
    {"DWGNO", &DocumentRecord::DWGNO},
    {"SHEETNO", &DocumentRecord::SHEETNO},
    {"PARTNO", &DocumentRecord::PARTNO},
    {"TITLE", &DocumentRecord::TITLE},
    {"PROJECT", &DocumentRecord::PROJECT},
    {"CUSTOMER", &DocumentRecord::CUSTOMER},
    {"DSIZE", &DocumentRecord::DSIZE},
    {"BASEDOC", &DocumentRecord::DSIZE},
    {"DRGTYPE", &DocumentRecord::DRGTYPE},
    {"DRAWNBY", &DocumentRecord::DRAWNBY},
    {"ISSUEBY", &DocumentRecord::ISSUEBY},
    {"ISSUE", &DocumentRecord::ISSUE},
    {"REVD", &DocumentRecord::REVDESCRIPTION},
    {"REVDESC", &DocumentRecord::REVDESCRIPTION},
    {"REVDESCRIPTION", &DocumentRecord::REVDESCRIPTION},
    {"DRGNO", &DocumentRecord::DRGNO},
    {"SCALE", &DocumentRecord::SCALE},
    {"APP", &DocumentRecord::APP},
    {"DVUSER1", &DocumentRecord::DVUSER1},
    {"DVUSER2", &DocumentRecord::DVUSER2},
    {"DVUSER3", &DocumentRecord::DVUSER3},
    {"DVUSER4", &DocumentRecord::DVUSER4},
    {"DVUSER5", &DocumentRecord::DVUSER5},
    {"DVUSER6", &DocumentRecord::DVUSER6},
    {"DVUSER7", &DocumentRecord::DVUSER7},
    {"DVUSER8", &DocumentRecord::DVUSER8},
    {"DVUSER9", &DocumentRecord::DVUSER9},
    {"DVUSER10", &DocumentRecord::DVUSER10},
    {"NOTES", &DocumentRecord::NOTES},
    {"EXT", &DocumentRecord::EXT},
    {"ONLINE", &DocumentRecord::ONLINE},
    {"LOCATIONNOTE", &DocumentRecord::LOCATIONNOTE},
    {"USE", &DocumentRecord::USE},
    {"REGISTER", &DocumentRecord::DRAWINGREGISTER},
};

// A 16-bit integer from a rounded number (half to even); nullopt when out of range.
std::optional<std::int16_t> to_int16(double d) {
  // nearbyint follows the current rounding mode, which by default rounds 2.5 to 2 and 3.5 to 4;
  // 70000 lies beyond 32767 and gives nullopt.
  double r = std::nearbyint(d);
  if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(r);
}

void overflow_box(const core::DbContext& dbs) { core::show_box(dbs.host(), "SetDocValue:Overflow"); }

}  // namespace

// Column names match exactly, so "Title" falls through to the unknown-name box. The text table is
// searched first, then the dates, REV, IREV and TIMETAKEN.
void SetDocValue(const core::DbContext& dbs, DocumentRecord& record, const std::string& column,
                 std::string value, const DocumentRecord& second, bool copy) {
  // Trimmed before cleaning, with LF turned into a blank: "  Line one\nline two " becomes "Line
  // one line two".
  value = CleanFieldValue(trim_blanks(value), false, true);
  for (const auto& [name, member] : kSettableText) {
    if (column == name) {
      record.*member = copy ? second.*member : value;
      return;
    }
  }
  if (column == "DATE" || column == "ISSDATE") {
    auto member = column == "DATE" ? &DocumentRecord::DATE : &DocumentRecord::ISSDATE;
    if (copy) {
      record.*member = second.*member;
    } else if (value.empty()) {
      record.*member = DateTime::empty_date();
    } else if (auto d = ParseDateText(value)) {
      record.*member = *d;
    }
    return;
  }
  if (column == "REV") {
    if (copy) { record.REV = second.REV; return; }
    // REV needs the whole text to be a number, so "A" is ignored, whereas IREV below uses
    // LeadingNumber and sets 0 for "x".
    auto n = WholeNumber(value);
    if (!n) return;  // not a number: left alone without a word
    if (auto v = to_int16(*n)) record.REV = *v;
    else overflow_box(dbs);
    return;
  }
  if (column == "IREV") {
    if (copy) { record.IREV = second.IREV; return; }
    if (auto v = to_int16(LeadingNumber(value))) record.IREV = *v;
    else overflow_box(dbs);
    return;
  }
  if (column == "TIMETAKEN") {
    // No range check: any leading number is stored, and GetDocFieldValue later shows only its
    // fraction of a day.
    record.TIMETAKEN = copy ? second.TIMETAKEN : LeadingNumber(value);
    return;
  }
  core::show_box(dbs.host(), "Document Field : " + column + "\t Not Found or is not alterable",
                 platform::ui::Icon::exclamation, core::Server::kProductName);
}

void GetFieldAlias(const std::string& name, std::string& alias) {
  if (alias.empty()) alias = name;
}

namespace {

// Only the fractional part counts, as seconds of a day: 1.5 gives 43200 seconds, "12:00:00"; a
// fraction that rounds to a full 86400 wraps to "00:00:00".
std::string time_of_day(double days) {
  double frac = days - std::floor(days);
  long secs = std::lround(frac * 86400.0) % 86400;
  return core::hhnnss(secs / 3600, (secs / 60) % 60, secs % 60);
}

bool is_rev_separator(char c) {
  return c == '-' || c == '/' || c == '_' || c == '\\' || c == '.' || c == ',' || c == '+';
}

}  // namespace

Status GetDocFieldValue(const core::DbContext& dbs, const std::string& key, const DocumentRecord& r,
                        std::string& value) {
  // Without a document number no field is read: the caller's value comes back cleaned, or the key
  // when that value is empty.
  if (CleanStr(r.DWGNO).empty()) {
    GetFieldAlias(key, value);
    value = CleanStr(value);
    return ok_status();
  }
  const std::string k = ascii_upper(key);
  std::string v;
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) if (k == n) return true;
    return false;
  };
  // The revision is cut off by its length alone, with no check that the number ends with it, and
  // then one trailing separator goes: "SUB42/A" with revision "A" gives "SUB42".
  if (is({"SHORTDWGNO", "SHORTDWG"})) {
    std::string number = CleanStr(r.DWGNO);
    std::string rev = CleanStr(r.REVDESCRIPTION);
    if (rev.size() > number.size()) {
      return Error(Errc::invalid_argument,
                   "the revision " + rev + " is longer than the document number " + number);
    }
    number.resize(number.size() - rev.size());
    if (!number.empty() && is_rev_separator(number.back())) number.pop_back();
    v = number;
  } else if (is({"REVD", "REVDESCRIPTION", "REVDESC"})) {
    // The text before the first "~", or all of it when there is none: "B~2" gives "B".
    v = r.REVDESCRIPTION.substr(0, r.REVDESCRIPTION.find('~'));
  } else if (is({"DRAWNBY", "NAMES"})) {
    v = r.DRAWNBY;
  } else if (k == "REGISTER") {
    v = r.DRAWINGREGISTER;
  } else if (is({"SEED", "SEEDFILE"})) {
    v = r.SEEDFILE;
  } else if (k == "DATE") {
    v = FormatDayMonthYear(r.DATE);
  } else if (k == "ISSDATE") {
    v = FormatDayMonthYear(r.ISSDATE);
  } else if (k == "TIMETAKEN") {
    v = time_of_day(r.TIMETAKEN);
  } else if (k == "IREV") {
    v = std::to_string(r.IREV);
  } else {
    // Wider than the settable table: FILEDESC, LOCATION and DBSOURCE can be read here but not set
    // by SetDocValue.
    static const std::pair<const char*, TextMember> plain[] = {
        {"TITLE", &DocumentRecord::TITLE},     {"DWGNO", &DocumentRecord::DWGNO},
        {"SHEETNO", &DocumentRecord::SHEETNO}, {"ISSUE", &DocumentRecord::ISSUE},
        {"PROJECT", &DocumentRecord::PROJECT}, {"DRGTYPE", &DocumentRecord::DRGTYPE},
        {"CUSTOMER", &DocumentRecord::CUSTOMER}, {"DSIZE", &DocumentRecord::DSIZE},
        {"DRGNO", &DocumentRecord::DRGNO},     {"EXT", &DocumentRecord::EXT},
        {"ISSUEBY", &DocumentRecord::ISSUEBY}, {"NOTES", &DocumentRecord::NOTES},
        {"ONLINE", &DocumentRecord::ONLINE},   {"PARTNO", &DocumentRecord::PARTNO},
        {"SCALE", &DocumentRecord::SCALE},     {"USE", &DocumentRecord::USE},
        {"FILEDESC", &DocumentRecord::FILEDESC}, {"LOCATION", &DocumentRecord::LOCATION},
        {"LOCATIONNOTE", &DocumentRecord::LOCATIONNOTE}, {"DBSOURCE", &DocumentRecord::DBSOURCE},
        {"APP", &DocumentRecord::APP},         {"DVUSER1", &DocumentRecord::DVUSER1},
        {"DVUSER2", &DocumentRecord::DVUSER2}, {"DVUSER3", &DocumentRecord::DVUSER3},
        {"DVUSER4", &DocumentRecord::DVUSER4}, {"DVUSER5", &DocumentRecord::DVUSER5},
        {"DVUSER6", &DocumentRecord::DVUSER6}, {"DVUSER7", &DocumentRecord::DVUSER7},
        {"DVUSER8", &DocumentRecord::DVUSER8}, {"DVUSER9", &DocumentRecord::DVUSER9},
        {"DVUSER10", &DocumentRecord::DVUSER10},
    };
    bool found = false;
    for (const auto& [name, member] : plain) {
      if (k == name) {
        v = r.*member;
        found = true;
        break;
      }
    }
    // An unknown key is shown in a box but still returns success, with an empty value.
    if (!found) {
      core::show_box(dbs.host(), "Couldnt find value for " + key);
      value.clear();
      return ok_status();
    }
  }
  // Every value read goes through trim_blanks and CleanStr, so " Plans " comes back as "Plans".
  value = CleanStr(trim_blanks(v));
  return ok_status();
}

}  // namespace vexra::docreg
