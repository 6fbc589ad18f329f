// Users, groups and rights of the user table, on SQLite files and on PostgreSQL.
#include <gtest/gtest.h>

#include "core/table_access.h"
#include "docreg/users.h"
#include "mail_site.h"
#include "platform/db/catalog.h"

namespace vexra::docreg {
namespace {

namespace db = platform::db;
using testing::MailSite;

// A single default mail account, which the first load of a user with no profile takes as
// EMAILPROFILE.
const std::string kAccounts = testing::account_ini("Office", "maildir:///unused", "maildir:///unused",
                                                   "office@council.example", /*is_default=*/true);

// Asks the KRVDB catalog whether the table has the column. A failed connection throws; a failed
// lookup counts as absent.
bool has_column(MailSite& site, const std::string& table, const std::string& column) {
  auto t = core::ConnectCatalog(site.server, "KRVDB", table);
  if (!t) throw std::runtime_error(t.error().message);
  return db::Catalog(t->conn()).column_exists(t->table(), column).value_or(false);
}

// The late columns are missing from a fresh user table: the first load adds them and takes
// the default profile; the next load reads them.
void load_adds_late_columns(MailSite& site) {
  // Precondition: a fresh user table lacks these columns, so the first load must add them.
  for (const char* c : {"REDLINECOLOUR", "EMAILPROFILE", "ENABLEREFERENCES"}) ASSERT_FALSE(has_column(site, "NAMESTBL", c));
  site.update_manager("RedlineExt", ".dwg");
  site.update_manager("Full Name", "  Mary Manager ");

  ASSERT_TRUE(LoadUserDetails(site.server, "MANAGER").ok());
  const auto& u = site.server.docreg.CurrentUser;
  EXPECT_TRUE(u.has(Right::SecSuper));
  EXPECT_FALSE(u.has(Right::SecDel));
  EXPECT_EQ(u.UserType, "MANAGER");
  EXPECT_EQ(u.FullName, "Mary Manager");
  // One leading dot is dropped: ".dwg" gives "dwg", and "..x" in the group test gives ".x".
  EXPECT_EQ(u.RedlineExt, "dwg");
  // The password comes back as an Argon2id hash, checked here only by its prefix.
  EXPECT_TRUE(u.Password.rfind("$argon2id$", 0) == 0);
  EXPECT_EQ(u.EMAILPROFILE, "Office");
  for (const char* c : {"REDLINECOLOUR", "REDLINEWIDTH", "REDLINELAYER", "EMAILPROFILE", "ENABLEREFERENCES"}) {
    EXPECT_TRUE(has_column(site, "NAMESTBL", c)) << c;
  }
  // The same load also adds COMMENT to WORKFLOWENTRIES.
  EXPECT_TRUE(has_column(site, "WORKFLOWENTRIES", "COMMENT"));

  // Once the columns exist, the second load reads their stored values instead of taking the
  // default account.
  site.update_manager("EMAILPROFILE", "Planning");
  site.update_manager("REDLINECOLOUR", 255);
  site.update_manager("ENABLEREFERENCES", true);
  ASSERT_TRUE(LoadUserDetails(site.server, "MANAGER").ok());
  EXPECT_EQ(u.EMAILPROFILE, "Planning");
  EXPECT_EQ(u.REDLINECOLOUR, 255);
  EXPECT_TRUE(u.ENABLEREFERENCES);
  // No message box means neither load reported a problem.
  EXPECT_TRUE(site.host.boxes.empty());
}

TEST(Users, LoadAddsLateColumnsOnSqlite) {
  MailSite site(kAccounts);
  load_adds_late_columns(site);
}

TEST(Users, LoadAddsLateColumnsOnPostgres) {
  auto pg = testing::PgDatabase::create();
  if (!pg) GTEST_SKIP() << "no test PostgreSQL configured";
  MailSite site(kAccounts, &*pg);
  load_adds_late_columns(site);
}

TEST(Users, GroupsAddRightsAndFirstPreferences) {
  MailSite site;
  // CLERK has no rights and no preferences of its own, so everything checked below must come from
  // its groups.
  site.insert("NAMESTBL", {"NAME", "Preferences", "RedlineExt"}, {"CLERK", "", "..x"});
  site.insert("NAMESTBL", {"NAME", "UserType", "SecSuper", "Preferences"}, {"ADMINS", "GROUP", true, " first "});
  site.insert("NAMESTBL", {"NAME", "UserType", "SecDel", "Preferences"}, {"BGROUP", "GROUP", true, "second"});
  // GHOST has no NAMESTBL row and raises the single "not found in group" box, while the other two
  // groups still add their rights. The test expects ADMINS's trimmed preferences, although
  // BGROUP's membership row was inserted first.
  for (const char* g : {"GHOST", "BGROUP", "ADMINS"}) site.insert("GROUPTABLE", {"GroupName", "GroupMember"}, {g, "CLERK"});

  ASSERT_TRUE(LoadUserDetails(site.server, "CLERK").ok());
  const auto& u = site.server.docreg.CurrentUser;
  EXPECT_TRUE(u.has(Right::SecSuper));
  EXPECT_TRUE(u.has(Right::SecDel));
  EXPECT_FALSE(u.has(Right::SecEditDoc));
  EXPECT_EQ(u.Preferences, "first");
  EXPECT_EQ(u.RedlineExt, ".x");
  EXPECT_EQ(u.EMAILPROFILE, "");  // no default account
  ASSERT_EQ(site.host.boxes.size(), 1u);
  EXPECT_EQ(site.host.boxes[0].text, "UserName Not Found in group");
}

TEST(Users, UnknownNameKeepsFieldsButStillMergesGroups) {
  MailSite site;
  site.insert("NAMESTBL", {"NAME", "UserType", "SecApprove"}, {"APPROVERS", "GROUP", true});
  site.insert("GROUPTABLE", {"GroupName", "GroupMember"}, {"APPROVERS", "NOBODY"});
  auto& u = site.server.docreg.CurrentUser;
  // Set beforehand to show that an unknown name leaves already loaded fields untouched.
  u.FullName = "Before";

  ASSERT_TRUE(LoadUserDetails(site.server, "NOBODY").ok());
  EXPECT_EQ(u.FullName, "Before");
  EXPECT_TRUE(u.has(Right::SecApprove));
  ASSERT_EQ(site.host.boxes.size(), 1u);
  EXPECT_EQ(site.host.boxes[0].text, "Username Not Found");

  // An empty name touches nothing, not even the table.
  site.host.boxes.clear();
  ASSERT_TRUE(LoadUserDetails(site.server, "").ok());
  EXPECT_TRUE(site.host.boxes.empty());
}

TEST(Users, TypesAndMembers) {
  MailSite site;
  site.insert("NAMESTBL", {"NAME", "UserType"}, {"CHASERS", "GROUP"});
  // One membership row has an empty member. ReadGroupMembers returns only "adam" and "zoe", in
  // sorted order.
  for (const char* m : {"zoe", "", "adam"}) site.insert("GROUPTABLE", {"GroupName", "GroupMember"}, {"CHASERS", m});

  EXPECT_EQ(*GetUserType(site.server, "CHASERS"), "GROUP");
  // An unknown name gives an empty type, not an error.
  EXPECT_EQ(*GetUserType(site.server, "nobody"), "");
  EXPECT_EQ(*ReadGroupMembers(site.server, "CHASERS"), (std::vector<std::string>{"adam", "zoe"}));
  EXPECT_EQ(*ReadMemberGroups(site.server, "zoe"), std::vector<std::string>{"CHASERS"});
}

}  // namespace
}  // namespace vexra::docreg
