// Loading the document system's server settings from SERVERSETTINGS.
#include "core/server_settings.h"
#include "docreg_site.h"

namespace vexra::core {
namespace {

using ServerSettingsRows = testing::DocregSite;

TEST_P(ServerSettingsRows, RowsAreTakenByColumnName) {
  // The columns are named in varied case to check that loading matches them by name, not by
  // position or exact case.
  insert("KRVDB", "SERVERSETTINGS",
         {{"RealNames", true}, {"WORKFLOW", true}, {"PartsEnabled", true}, {"MailPrefix", "M "},
          {"IssuePrefix", "I"}, {"InternalDocFormat", "RTF"}, {"partslistsheet", " PL "}});
  auto& s = server().settings;
  server().local.Edition = "DOCVAN";
  ASSERT_TRUE(LoadServerSettings(server(), "SET").ok());
  EXPECT_TRUE(s.RealNames);
  EXPECT_TRUE(s.WORKFLOW);
  EXPECT_FALSE(s.PartsEnabled) << "parts need the DVPLUS edition";
  EXPECT_EQ(s.MailPrefix, "M ");
  // The stored " PL " comes back trimmed, while MailPrefix "M " keeps its blank.
  EXPECT_EQ(s.partslistsheet, "PL");
  // The format RTF gives the extension .RTF, which also names the temporary print file in the
  // local TEMP folder.
  EXPECT_EQ(s.InternalDocExt, ".RTF");
  EXPECT_EQ(s.TempPrintFile, (f_.local() / "TEMP" / "TEMPPRINT.RTF").string());
  EXPECT_FALSE(s.WorkflowUser);

  server().local.Edition = "DVPLUS";
  // An empty DVUSER4WORKFLOW.DAT in the central folder is enough to set WorkflowUser.
  testing::write_file(f_.central() / "DVUSER4WORKFLOW.DAT", "");
  ASSERT_TRUE(LoadServerSettings(server(), "SET").ok());
  EXPECT_TRUE(s.PartsEnabled);
  EXPECT_TRUE(s.WorkflowUser);

  std::vector<std::string> listing;
  ASSERT_TRUE(LoadServerSettings(server(), "ALL", &listing).ok());
  // Mode ALL also fills the listing: one line per setting holding a label, value, type and column
  // name separated by tabs.
  ASSERT_EQ(listing.size(), 36u);
  EXPECT_EQ(listing[0], "Use Real File Names\tTrue\tBOOLEAN\tREALNAMES");
  EXPECT_TRUE(f_.host.boxes.empty());
}

TEST_P(ServerSettingsRows, NullsMissingColumnsAndOtherModes) {
  insert("KRVDB", "SERVERSETTINGS", {{"RealNames", nullptr}, {"MailPrefix", "FIRST"},
                                     {"InternalDocFormat", "htm"}, {"WORKFLOW", true}});
  // With two rows, SET ends with the values of the later one, SECOND.
  insert("KRVDB", "SERVERSETTINGS", {{"RealNames", nullptr}, {"MailPrefix", "SECOND"},
                                     {"InternalDocFormat", "htm"}, {"WORKFLOW", true}});
  // Removing WINDOWSLOGIN checks that a missing column resets the setting to its default and is
  // logged.
  exec("KRVDB", "SERVERSETTINGS", "ALTER TABLE {T} DROP COLUMN \"WINDOWSLOGIN\"");
  auto& s = server().settings;
  s.WindowsLogin = true;  // left from an earlier data set
  ASSERT_TRUE(LoadServerSettings(server(), "set").ok());
  EXPECT_EQ(s.MailPrefix, "") << "a lower-case mode reads nothing";

  ASSERT_TRUE(LoadServerSettings(server(), "SET").ok());
  EXPECT_EQ(s.MailPrefix, "SECOND");
  EXPECT_FALSE(s.RealNames);
  EXPECT_FALSE(s.WindowsLogin) << "a missing column takes the default";
  EXPECT_TRUE(s.WORKFLOW);
  // The lower-case htm matches no format, so no extension is set.
  EXPECT_EQ(s.InternalDocExt, "") << "formats are compared exactly";
  std::string log = f_.daily_log();
  EXPECT_NE(log.find("REALNAMES IS NULL"), std::string::npos);
  EXPECT_NE(log.find("WINDOWSLOGIN IS MISSING"), std::string::npos);
  EXPECT_TRUE(f_.host.boxes.empty());

  exec("KRVDB", "SERVERSETTINGS", "DROP TABLE {T}");
  EXPECT_FALSE(LoadServerSettings(server(), "SET").ok()) << "no settings table is fatal";
}

DOCREG_ENGINES(ServerSettingsRows);

}  // namespace
}  // namespace vexra::core
