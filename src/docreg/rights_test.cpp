// Rights of a user on a project and on one document, on both engines.
#include "docreg/users.h"

#include "docreg_site.h"

namespace vexra::docreg {
namespace {

class Rights : public testing::DocregSite {
 protected:
  void SetUp() override {
    testing::DocregSite::SetUp();
    if (IsSkipped()) return;
    // The two user rows for P1 differ only in case and a trailing blank, "adam " with View and
    // "Adam" with Edit. The tests expect only the first to count for adam.
    insert("KRVDB", "SECPROJECT", {{"PROJECT", "P1"}, {"TYPE", "U"}, {"Name", "adam "}, {"View", true}});
    insert("KRVDB", "SECPROJECT", {{"PROJECT", "P1"}, {"TYPE", "U"}, {"Name", "Adam"}, {"Edit", true}});
    insert("KRVDB", "SECPROJECT", {{"PROJECT", "P1"}, {"TYPE", "G"}, {"Name", "CHASERS"}, {"issue", true}});
    // D'3 contains a quote, so it checks that the number is matched as a value.
    insert("KRVDB", "SECURITYTBL", {{"DWGNO", "D1"}, {"SHEETNO", "1"}, {"TYPE", "U"}, {"Person", "adam"}, {"Edit", true}});
    insert("KRVDB", "SECURITYTBL",
           {{"DWGNO", "D'3"}, {"SHEETNO", "1"}, {"TYPE", "G"}, {"Person", "chasers"}, {"supervise", true}});
  }

  // Builds a context from the fixture's databases and the current names_, so a test changes the
  // user's groups by reassigning names_ before calling this.
  RightsContext context(bool project_security, bool document_security) {
    return {dbs_, project_security, document_security, names_};
  }

  core::DbContext dbs_{server()};
  std::vector<std::string> names_;
};

// DocRights is positional: kView sets only the second field and kEdit only the third.
constexpr DocRights kView{false, true, false, false, false};
constexpr DocRights kEdit{false, false, true, false, false};

TEST_P(Rights, ProjectRightsOfTheUserAndTheNamedGroups) {
  auto ctx = context(true, false);
  EXPECT_EQ(*ReadProjectRights(ctx, "P2", "adam"), DocRights::all());  // a project without rows
  // The name is trimmed and matched in its case; a group row needs the group in the name list.
  EXPECT_EQ(*ReadProjectRights(ctx, "P1", "adam"), kView);
  // On a project that has rows, a user with no row and no group gets no rights.
  EXPECT_EQ(*ReadProjectRights(ctx, "P1", "eve"), DocRights{});
  // "Chasers" matches the CHASERS group row, so group names match regardless of case, unlike user
  // names, and the group's right adds to adam's View.
  names_ = {"Chasers"};
  EXPECT_EQ(*ReadProjectRights(ctx, "P1", "adam"), (DocRights{false, true, false, true, false}));
  EXPECT_EQ(*ReadProjectRights(ctx, "P1' OR '1'='1", "adam"), DocRights::all());  // a value, not SQL
}

TEST_P(Rights, DocumentRightsUnderBothSwitches) {
  struct Case {
    bool project_security, document_security;
    std::string dwgno, user;
    bool in_group;
    DocRights start, want;
  };
  const DocRights none{};
  // MANAGER gets all rights even with both switches on. Under document security, a user with no
  // matching row loses the starting rights.
  const Case cases[] = {
      {false, false, "D1", "eve", false, none, DocRights::all()},
      {true, false, "D1", "adam", false, none, kView},
      {true, true, "D1", "adam", false, none, kEdit},  // the document's rows replace the project's
      {true, true, "D2", "adam", false, none, kView},  // a document without rows keeps them
      {false, true, "D2", "adam", false, kEdit, kEdit},  // ... or the caller's starting value
      {true, true, "D1", "MANAGER", false, none, DocRights::all()},
      {false, true, "D1", "eve", false, kView, none},
      {false, true, "D'3", "eve", true, none, {false, false, false, false, true}},
      {false, true, "D'3", "eve", false, none, none},
  };
  // A single empty record serves every case; it matters only when the number given is empty, which
  // no case uses.
  DocumentRecord record;
  for (const auto& c : cases) {
    // names_ is reset for each case, so group membership does not carry over from one case to the
    // next.
    names_ = c.in_group ? std::vector<std::string>{"CHASERS"} : std::vector<std::string>{};
    DocRights r = c.start;
    // The number gets a leading blank and the sheet is " 1 ", so every case also checks that both
    // are trimmed before matching.
    ASSERT_TRUE(CheckDocRights(context(c.project_security, c.document_security), record,
                               {" " + c.dwgno, " 1 ", "P1", c.user}, r)
                    .ok());
    EXPECT_EQ(r, c.want) << c.dwgno << " " << c.user << " " << c.project_security << c.document_security;
  }
}

TEST_P(Rights, AnEmptyNumberTakesTheRecordsDocument) {
  DocumentRecord record;
  record.DWGNO = "D1 ";
  record.SHEETNO = "1";
  record.PROJECT = "P1";
  DocRights r;
  // A number of one blank counts as empty, so sheet 9 and project P9 are ignored. D1, sheet 1 and
  // P1 come from the record, giving adam Edit.
  ASSERT_TRUE(CheckDocRights(context(true, true), record, {" ", "9", "P9", "adam"}, r).ok());
  EXPECT_EQ(r, kEdit);
  record.PROJECT = "P2";
  // r still holds kEdit; project P2 has no rows, so the result replaces it with all rights.
  ASSERT_TRUE(CheckDocRights(context(true, false), record, {"", "", "", "adam"}, r).ok());
  EXPECT_EQ(r, DocRights::all());
}

DOCREG_ENGINES(Rights);

}  // namespace
}  // namespace vexra::docreg
