/*
 * Reads a proposal document's fields into PlanningXmlReader. Load clears the reader and lets read
 * walk the parsed tree, filling members step by step. Load clears the reader again on any result
 * other than 1, so a reader holds either a whole proposal or nothing.
 */
#include "tasks/planning_xml_reader.h"

#include <charconv>
#include <cstdio>

#include "platform/db/value.h"
#include "platform/text/case.h"
#include "platform/text/xml.h"

namespace vexra::tasks {

namespace {

using platform::text::XmlElement;

// The element's name without its namespace prefix.
std::string local_name(const XmlElement& e) {
  std::string name = e.name();
  const auto colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The first element below root, in document order, whose local name is name.
XmlElement first_named(const XmlElement& root, std::string_view name) {
  // Depth-first in document order: a matching child wins over its own descendants and over later
  // siblings.
  for (const XmlElement& child : root.children()) {
    if (local_name(child) == name) return child;
    if (XmlElement found = first_named(child, name)) return found;
  }
  return XmlElement();
}

std::string text_of(const XmlElement& e) { return platform::text::trimmed(e.text()); }

std::string date_text(const std::string& text) {
  auto d = platform::db::DateTime::parse(text);
  if (!d) return "";
  char out[32];
  // Any non-zero time part adds the time; a midnight value gives the date alone, so "2026-02-01"
  // gives "01/02/2026".
  if (d->hour || d->minute || d->second) {
    std::snprintf(out, sizeof out, "%02d/%02d/%04d %02d:%02d:%02d", d->day, d->month, d->year, d->hour, d->minute,
                  d->second);
  } else {
    std::snprintf(out, sizeof out, "%02d/%02d/%04d", d->day, d->month, d->year);
  }
  return out;
}

}  // namespace

int PlanningXmlReader::Load(const std::filesystem::path& path) {
  *this = PlanningXmlReader();
  const int result = read(path);
  // read fills members as it goes, so a failure after the Applications step would otherwise leave
  // applications behind.
  if (result != 1) *this = PlanningXmlReader();
  return result;
}

int PlanningXmlReader::read(const std::filesystem::path& path) {
  auto loaded = platform::text::load_xml_file(path);
  if (!loaded) {
    switch (loaded.error().code) {
      case Errc::not_found: return -2;
      case Errc::parse:
      case Errc::refused: return -4;
      default: return -1;
    }
  }
  const XmlElement root = loaded->root();
  // The checks run in this order, so a file missing both Applications and RefNum reports -5.
  if (local_name(root) != "Proposal") return -3;
  const XmlElement apps = first_named(root, "Applications");
  if (!apps) return -5;
  for (const XmlElement& a : apps.children()) applications_.push_back({local_name(a), a.xml()});
  if (applications_.empty()) return -6;
  const XmlElement ref = first_named(root, "RefNum");
  const std::string ref_text = ref ? text_of(ref) : "";
  // from_chars into the 32-bit member fails as out of range for 4294967296 and stops at the first
  // non-digit; the end check then rejects text such as "42x".
  const auto [end, ec] = std::from_chars(ref_text.data(), ref_text.data() + ref_text.size(), ref_num_);
  if (!ref || ref_text.empty() || ec != std::errc() || end != ref_text.data() + ref_text.size()) return -7;
  const XmlElement formatted = first_named(root, "FormattedRefNum");
  if (!formatted) return -8;
  formatted_ref_num_ = text_of(formatted);
  // DateSubmitted is optional: when it is absent, date_submitted_ stays empty and the read still
  // succeeds.
  if (const XmlElement date = first_named(root, "DateSubmitted")) date_submitted_ = date_text(text_of(date));
  return 1;
}

std::string PlanningXmlReader::ApplicationType(int index) const {
  return index >= 1 && index <= ApplicationCount() ? applications_[static_cast<std::size_t>(index - 1)].type : "";
}

std::string PlanningXmlReader::ApplicationXml(int index) const {
  return index >= 1 && index <= ApplicationCount() ? applications_[static_cast<std::size_t>(index - 1)].xml : "";
}

}  // namespace vexra::tasks
