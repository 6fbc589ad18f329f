/*
 * Checks rule_matches against a table of operator, rule value and submission value cases, and
 * checks the order in which CalculateProject tries its rules.
 */
#include "store/workflow_rules.h"

#include <gtest/gtest.h>

#include "support/server_fixture.h"

namespace vexra::store {
namespace {

// The cases show how the comparisons work. EQUALS ignores case. CONTAINS, with the operator in any
// case, looks for the submission value inside the rule value, and an empty submission value never
// matches. The numeric operators read the leading number of each side, and text without one counts
// as 0, so "square metres" is below 500. An unlisted or empty operator never matches.
TEST(WorkflowRules, RuleMatchesTable) {
  struct Case {
    const char* op;
    const char* rule_value;
    const char* submission;
    bool matches;
  } cases[] = {
      {"EQUALS", "North Ward", "NORTH WARD", true},
      {"equals", "North", "North Ward", false},
      {"EQUALS", "", "", true},
      // The rule's value holds the submission's: one rule can list several values.
      {"CONTAINS", "NORTH WARD", "ward", true},
      {"CONTAINS", "WARD", "NORTH WARD", false},
      {"Contains", "EAST;WEST", "west", true},
      {"CONTAINS", "NORTH WARD", "", false},
      {">", "500", "750 sq m", true},
      {">", "500", "square metres", false},
      {"<", "500", "square metres", true},
      {"<", "500", "499.5", true},
      {"=", "12", "12abc", true},
      {"=", "12.0", " 12", true},
      {"=", "abc", "xyz", true},  // both count as 0
      {"STARTSWITH", "NORTH", "NORTH WARD", false},
      {"", "X", "X", false},
  };
  for (const auto& c : cases) {
    WorkflowRuleRecord rule;
    rule.FieldFrom = "SUB";
    rule.Operator = c.op;
    rule.Value = c.rule_value;
    EXPECT_EQ(rule_matches(rule, c.submission), c.matches)
        << c.op << " rule '" << c.rule_value << "' submission '" << c.submission << "'";
  }
}

// WARD appears twice in the map and its later value "north" is used. The SYS rule is passed over.
// The second rule matches despite the different case, but `known` refuses GONE, which is logged.
// AREA 750 > 500 then gives LARGE before the last rule is reached. With only the first two rules,
// nothing is left and the answer is empty.
TEST(WorkflowRules, FirstKnownProjectWins) {
  testing::ServerFixture f;
  f.server.mail_client.LOGFILES = true;
  std::vector<SubFieldRecord> map(3);
  map[0].AppField = "WARD";
  map[0].Value = "old";
  map[1].AppField = "AREA";
  map[1].Value = "750";
  map[2].AppField = "ward";
  map[2].Value = "north";  // the last entry of a name counts
  auto rule = [](const char* from, const char* field, const char* op, const char* value, const char* project) {
    WorkflowRuleRecord r;
    r.FieldFrom = from;
    r.FieldName = field;
    r.Operator = op;
    r.Value = value;
    r.Project = project;
    return r;
  };
  std::vector<WorkflowRuleRecord> rules = {
      rule("SYS", "WARD", "EQUALS", "NORTH", "SYSTEM"),   // other sources are passed over
      rule("sub", "Ward", "EQUALS", "NORTH", "GONE"),     // matches, but unknown
      rule("SUB", "AREA", ">", "500", "LARGE"),
      rule("SUB", "WARD", "CONTAINS", "NORTH WARD", "NORTH"),
  };
  auto known = [](const std::string& p) { return p != "GONE"; };
  EXPECT_EQ(CalculateProject(f.server, rules, map, known), "LARGE");
  EXPECT_NE(f.daily_log().find("Unknown project GONE resetting to default"), std::string::npos);
  EXPECT_EQ(CalculateProject(f.server, {rules[0], rules[1]}, map, known), "");
  EXPECT_EQ(submission_value(map, "NONE"), "");
}

}  // namespace
}  // namespace vexra::store
