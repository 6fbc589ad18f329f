#include "tasks/planning_xml_reader.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "platform/db/value.h"
#include "platform/text/case.h"
#include "platform/text/xml.h"

namespace vexra::tasks {

namespace {

std::string_view local_name(const pugi::xml_node& n) {
  std::string_view name = n.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node first_named(const pugi::xml_node& root, std::string_view name) {
  return root.find_node(
      [name](const pugi::xml_node& n) { return n.type() == pugi::node_element && local_name(n) == name; });
}

std::string text_of(const pugi::xml_node& n) {
  return std::string(platform::text::trim_blanks(n.child_value()));
}

std::string date_text(const std::string& text) {
  auto d = platform::db::DateTime::parse(text);
  if (!d) return "";
  char out[32];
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
  const pugi::xml_node root = (*loaded)->document_element();
  if (local_name(root) != "Proposal") return -3;
  const pugi::xml_node apps = first_named(root, "Applications");
  if (!apps) return -5;
  for (pugi::xml_node a = apps.first_child(); a; a = a.next_sibling()) {
    if (a.type() != pugi::node_element) continue;
    std::ostringstream xml;
    a.print(xml, "", pugi::format_raw);
    applications_.push_back({std::string(local_name(a)), xml.str()});
  }
  if (applications_.empty()) return -6;
  const pugi::xml_node ref = first_named(root, "RefNum");
  const std::string ref_text = ref ? text_of(ref) : "";
  const auto [end, ec] = std::from_chars(ref_text.data(), ref_text.data() + ref_text.size(), ref_num_);
  if (!ref || ref_text.empty() || ec != std::errc() || end != ref_text.data() + ref_text.size()) return -7;
  const pugi::xml_node formatted = first_named(root, "FormattedRefNum");
  if (!formatted) return -8;
  formatted_ref_num_ = text_of(formatted);
  if (const pugi::xml_node date = first_named(root, "DateSubmitted")) date_submitted_ = date_text(text_of(date));
  return 1;
}

std::string PlanningXmlReader::ApplicationType(int index) const {
  return index >= 1 && index <= ApplicationCount() ? applications_[static_cast<std::size_t>(index - 1)].type : "";
}

std::string PlanningXmlReader::ApplicationXml(int index) const {
  return index >= 1 && index <= ApplicationCount() ? applications_[static_cast<std::size_t>(index - 1)].xml : "";
}

}  // namespace vexra::tasks
