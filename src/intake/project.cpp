/*
 * Picks values out of the submission field map. project_rule_matches compares one field value with
 * a rule, and CalculateProject walks the workflow rules with it to choose the first matching known
 * project. ResolveFromTag builds a value from ;-separated alternatives whose [SOURCE:FIELD]
 * placeholders GetFieldValue fills.
 */
#include "intake/project.h"

#include "core/text_routines.h"
#include "docreg/document_values.h"
#include "platform/text/case.h"

namespace vexra::intake {

using platform::text::trim_blanks;
using platform::text::iequals;
using platform::text::to_upper;

namespace {

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// All three texts are trimmed and uppercased first, and an empty field value never matches.
bool project_rule_matches(const std::string& op_text, const std::string& field_value, const std::string& rule_value) {
  const std::string op = to_upper(trim_blanks(op_text));
  const std::string f = to_upper(trim_blanks(field_value));
  const std::string v = to_upper(trim_blanks(rule_value));
  if (f.empty()) return false;
  if (op == "EQUALS") return f == v;
  // CONTAINS asks whether the rule value holds the field value: field "NORTH" matches rule "NORTH
  // WEST", not the other way round.
  if (op == "CONTAINS") return v.find(f) != std::string::npos;
  // An empty rule value never matches STARTSWITH or ENDSWITH, though every string starts and ends
  // with it.
  if (op == "STARTSWITH") return !v.empty() && starts_with(f, v);
  if (op == "ENDSWITH") return !v.empty() && ends_with(f, v);
  if (op == "=" || op == ">" || op == "<") {
    auto a = docreg::WholeNumber(f);
    auto b = docreg::WholeNumber(v);
    // If either side is not a whole number for WholeNumber, the rule does not match.
    if (!a || !b) return false;
    if (op == "=") return *a == *b;
    if (op == ">") return *a > *b;
    return *a < *b;
  }
  // Any other operator never matches.
  return false;
}

std::string ReturnSubValue(const std::vector<store::SubFieldRecord>& map, const std::string& name) {
  std::string value;
  for (const auto& entry : map) {
    // There is no break, so when several entries carry the name, the last one's value is returned.
    if (iequals(entry.AppField, name)) value = entry.Value;
  }
  return value;
}

std::string GetFieldValue(const std::vector<store::SubFieldRecord>& map, const std::string& source,
                          const std::string& field) {
  // Only the source SUB is served, and the first entry with the field wins, unlike ReturnSubValue.
  if (!iequals(source, "SUB")) return "";
  for (const auto& entry : map) {
    if (iequals(entry.AppField, field)) return entry.Value;
  }
  return "";
}

namespace {

// Copies the text and replaces each [SOURCE:FIELD] with its value; e.g. "REF-[SUB:PPREF]" with
// PPREF "123" gives "REF-123". A source other than SUB yields "".
std::string resolve_alternative(const std::vector<store::SubFieldRecord>& map, const std::string& alt) {
  std::string out;
  std::size_t pos = 0;
  while (pos < alt.size()) {
    const std::size_t open = alt.find('[', pos);
    if (open == std::string::npos) {
      out += alt.substr(pos);
      break;
    }
    out += alt.substr(pos, open - pos);
    const std::size_t colon = alt.find(':', open + 1);
    const std::size_t close = colon == std::string::npos ? std::string::npos : alt.find(']', colon + 1);
    if (close == std::string::npos) {
      out += alt.substr(open);  // malformed placeholder: literal text
      break;
    }
    out += GetFieldValue(map, alt.substr(open + 1, colon - open - 1), alt.substr(colon + 1, close - colon - 1));
    pos = close + 1;
  }
  return out;
}

}  // namespace

std::string ResolveFromTag(const std::vector<store::SubFieldRecord>& map, const std::string& definition) {
  std::string result;
  for (const auto& alt : core::subSplitDelimited(definition, ";")) {
    result = resolve_alternative(map, alt);
    // The first alternative whose trimmed result is longer than three characters wins; otherwise
    // the last alternative's result is returned, however short.
    if (trim_blanks(result).size() > 3) return result;
  }
  return result;
}

std::string CalculateProject(Services& services, const std::vector<store::WorkflowRuleRecord>& rules,
                             const std::vector<store::SubFieldRecord>& map,
                             const std::function<bool(const std::string&)>& project_known) {
  // Rules are tried in order. A match whose project is empty or unknown is passed over, the
  // unknown one with a status line, and "" means no rule gave a project.
  for (const auto& rule : rules) {
    if (!iequals(trim_blanks(rule.FieldFrom), "SUB")) continue;
    if (!project_rule_matches(rule.Operator, ReturnSubValue(map, rule.FieldName), rule.Value)) continue;
    const std::string project(trim_blanks(rule.Project));
    if (project.empty()) continue;
    if (project_known(project)) return project;
    services.status("Unknown project " + project + " resetting to default");
  }
  return "";
}

}  // namespace vexra::intake
