#include "intake/project.h"

#include <gtest/gtest.h>

#include "testing/fake_services.h"

namespace vexra::intake {
namespace {

store::SubFieldRecord entry(std::string app, std::string value) {
  store::SubFieldRecord f;
  f.AppField = std::move(app);
  f.Value = std::move(value);
  return f;
}

store::WorkflowRuleRecord rule(std::string field, std::string op, std::string value, std::string project,
                               std::string from = "SUB") {
  return {0, std::move(from), std::move(field), std::move(op), std::move(value), std::move(project)};
}

TEST(ProjectRules, Operators) {
  struct Case {
    const char* op;
    const char* field;
    const char* value;
    bool match;
  } cases[] = {
      {"EQUALS", "ab1", "AB1", true},
      {"CONTAINS", "AB2", "AB1 AB2 AB3", true},
      {"CONTAINS", "AB2 7XY", "AB1 AB2 AB3", false},  // a full post code is not a district
      {"CONTAINS", "", "AB1 AB2", false},             // empty never matches
      {"EQUALS", "", "", false},
      {"STARTSWITH", "AB1 2CD", "ab1", true},
      {"STARTSWITH", "XAB1", "AB1", false},
      {"STARTSWITH", "AB1", "", false},
      {"ENDSWITH", "1 HIGH STREET", "street", true},
      {"ENDSWITH", "STREETS", "STREET", false},
      {"=", "007", "7", true},
      {"=", "ABC", "0", false},  // letters are no number
      {">", "12", "9", true},
      {"<", "12", "9", false},
      {">", "", "-1", false},
      {"LIKE", "A", "A", false},
      {"", "X", "X", false},
      {"equals", "North Ward", "NORTH WARD", true},  // operators in any case
      {"Contains", "west", "EAST;WEST", true},
      {"=", " 12", "12.0", true},                    // compared as numbers, not texts
      {"<", "499.5", "500", true},
      {">", "750 sq m", "500", false},               // words after a number make it no number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(project_rule_matches(c.op, c.field, c.value), c.match) << c.op << " '" << c.field << "' '" << c.value << "'";
  }
}

TEST(ProjectRules, FirstMatchingKnownProjectWins) {
  testing::FakeServices log;
  std::vector<store::SubFieldRecord> map = {entry("POSTCODE", "AB1 2CD"), entry("TYPE", "HOUSE")};
  std::vector<store::WorkflowRuleRecord> rules = {
      rule("POSTCODE", "STARTSWITH", "AB1", "NOWHERE"),    // matches, but no storage path
      rule("TYPE", "EQUALS", "HOUSE", "P2", "SYS"),        // not a SUB rule
      rule("TYPE", "EQUALS", "FLAT", "P3"),                // no match
      rule("POSTCODE", "CONTAINS", "AB1 2CD", "P1"),
      rule("TYPE", "EQUALS", "HOUSE", "P4"),
  };
  auto known = [](const std::string& p) { return p != "NOWHERE"; };
  EXPECT_EQ(CalculateProject(log, rules, map, known), "P1");
  EXPECT_TRUE(log.logged("Unknown project NOWHERE resetting to default"));
  EXPECT_EQ(CalculateProject(log, {}, map, known), "");
}

TEST(ProjectRules, SourceAndFieldNamesMatchInAnyCase) {
  testing::FakeServices log;
  std::vector<store::SubFieldRecord> map = {entry("WARD", "old"), entry("ward", "north")};
  auto known = [](const std::string&) { return true; };
  EXPECT_EQ(CalculateProject(log, {rule("Ward", "EQUALS", "NORTH", "P1", "sub")}, map, known), "P1");
}

TEST(SenderDefinitions, ResolveFromTag) {
  std::vector<store::SubFieldRecord> map = {entry("SURNAME", "Lee"), entry("FIRST", "Ann"),
                                            entry("AGENT", ""), entry("SURNAME", "Later")};
  struct Case {
    const char* definition;
    const char* answer;
  } cases[] = {
      {"[SUB:FIRST] [SUB:SURNAME]", "Ann Lee"},           // first entry of a name
      {"[SUB:SURNAME];[SUB:FIRST] x", "Ann x"},           // three characters are too few
      {"[SUB:AGENT];[SUB:SURNAME]", "Lee"},               // the last alternative, however short
      {"Planning Department", "Planning Department"},
      {"[SYS:FIRST]Office", "Office"},                    // other sources give nothing
      {"[SUB:FIRST Office", "[SUB:FIRST Office"},         // a malformed placeholder stays text
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveFromTag(map, c.definition), c.answer) << c.definition;
  EXPECT_EQ(ReturnSubValue(map, "surname"), "Later");  // the rules see the last entry
  EXPECT_EQ(GetFieldValue(map, "sub", "surname"), "Lee");
}

}  // namespace
}  // namespace vexra::intake
