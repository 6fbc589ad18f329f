/*
 * Checks how the local configuration file is named from the environment, how its lines are read,
 * how kind and edition are normalised and how the file is written, plus the boxes LoadLocalConfig
 * shows for a missing or short file or an unsupported database kind. Each test builds a fresh
 * CoreFixture, whose RUDDISK points at its own folder and whose host records every box shown.
 */
#include "core/local_config.h"

#include <gtest/gtest.h>

#include "core/server.h"
#include "support/core_fixture.h"

namespace vexra::core {
namespace {

using testing::CoreFixture;

TEST(LocalConfigFile, NameComesFromRuddiskAndRudnum) {
  CoreFixture f;
  // The fixture sets no RUDNUM, so the base name gets nothing appended.
  EXPECT_EQ(local_config_file(f.server), f.dir / "RUDPATW.CFG");
  f.server.environment["RUDNUM"] = "2";
  EXPECT_EQ(local_config_file(f.server), f.dir / "RUDPATW2.CFG");
  // Without RUDDISK, XDG_CONFIG_HOME is used, and "vexra" is added beneath it.
  f.server.environment.erase("RUDDISK");
  f.server.environment["XDG_CONFIG_HOME"] = "/x";
  EXPECT_EQ(local_config_file(f.server), std::filesystem::path("/x/vexra/RUDPATW2.CFG"));
}

TEST(LocalConfigFile, LinesAreReadWhole) {
  CoreFixture f;
  auto file = f.dir / "c.cfg";
  // Four lines: the comma stays inside the first value, the leading spaces and quotes of the
  // second are removed, and the CRLF ending is stripped; the three lines not given come back
  // empty.
  testing::write_file(file, "/srv/a,b\r\n  \"/srv/quoted, too\"\n/data\nDOCVAN;EXTRA\n");
  auto l = read_local_config_lines(file);
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->local, "/srv/a,b");
  EXPECT_EQ(l->central, "/srv/quoted, too");
  EXPECT_EQ(l->data, "/data");
  EXPECT_EQ(l->product_type, "DOCVAN;EXTRA");
  EXPECT_EQ(l->temp, "");
  EXPECT_EQ(l->database, "");
  // Three lines is below the four-line minimum.
  testing::write_file(file, "a\nb\nc\n");
  EXPECT_FALSE(read_local_config_lines(file).ok());
}

TEST(LocalConfigFile, KindAndEditionNormalisation) {
  EXPECT_EQ(normalise_database_kind("ADO-ACCESS"), "ADOACCESS");
  EXPECT_EQ(normalise_database_kind("ADOACCESS"), "ADOACCESS");
  EXPECT_EQ(normalise_database_kind("ADO-SQL"), "ADOSQL");
  EXPECT_EQ(normalise_database_kind("ADO-SQLSERVER"), "ADOSQL");
  EXPECT_EQ(normalise_database_kind("ado-sql"), "ACCESS");
  EXPECT_EQ(normalise_database_kind(""), "ACCESS");
  EXPECT_EQ(normalise_edition("DVLENSPLUS", "DVLENSPLUS", "vexra"), "DVLPLUS");
  EXPECT_EQ(normalise_edition("DOCVAN;EXTRA", "DOCVAN", "vexra"), "DOCVAN");
  // The ";EXTRA" suffix prevents any match, so the first code passes through unchanged instead of
  // becoming "DVLPLUS".
  EXPECT_EQ(normalise_edition("DVLENSPLUS;EXTRA", "DVLENSPLUS", "vexra"), "DVLENSPLUS");
  EXPECT_EQ(normalise_edition("QORIS", "QORIS", "vexra"), "DVPLUS");
  EXPECT_EQ(normalise_edition("", "", "docvan"), "DOCVAN");
  // The program-name fallback knows no "DVLENSPLUS", so it gives "".
  EXPECT_EQ(normalise_edition("", "", "dvlensplus"), "");
}

TEST(LoadLocalConfig, MissingFileGetsTheDefaultOnlyInManualMode) {
  CoreFixture f;
  // Any non-empty start mode counts as an unattended run.
  f.server.run.strStartMode = "CHECKSUBS";
  EXPECT_FALSE(LoadLocalConfig(f.server).ok());
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_TRUE(f.host.boxes[0].fatal);
  EXPECT_EQ(f.host.boxes[0].text.rfind("Configuration File " + local_config_file(f.server).string() + " Missing\r\n", 0),
            0u);
  EXPECT_NE(f.host.boxes[0].text.find("\"Installing for a council\""), std::string::npos);
  // The failed unattended load must not leave a default file behind.
  EXPECT_FALSE(std::filesystem::exists(local_config_file(f.server)));
  f.host.boxes.clear();

  // With the start mode cleared, the same load writes the default and gets as far as opening the
  // databases.
  f.server.run.strStartMode.clear();
  // The default names folders with no databases in them yet: the desktop database is missing.
  EXPECT_FALSE(LoadLocalConfig(f.server).ok());
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "Main DESKTOP2000 Desktop Database Missing\r\nCheck your Local Configuration");
  auto bin = (f.dir / "bin").string();
  // The server.local fields are filled before the database failure, from the default that names
  // the fixture's "bin" program folder.
  EXPECT_EQ(f.server.local.LocalPath, bin);
  EXPECT_EQ(f.server.local.CentralPath, bin + "/Central");
  EXPECT_EQ(f.server.local.DataPath, bin + "/Central/data");
  EXPECT_EQ(f.server.local.TempPath, bin + "/TEMP");
  EXPECT_EQ(f.server.local.DatabaseKind, "ADOACCESS");
}

TEST(LoadLocalConfig, UnsupportedKindAndShortFileAreFatalWithTheirBoxes) {
  CoreFixture f;
  // The four lines give no seventh line, so the kind is "ACCESS" and the ADO check fails.
  testing::write_file(local_config_file(f.server), "a\nb\nc\nDOCVAN\n");
  auto st = LoadLocalConfig(f.server);
  ASSERT_FALSE(st.ok());
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text,
            "This version only supports ADO Connections\r\nSet your Database and Provider in Local "
            "Configuration");
  EXPECT_TRUE(f.host.boxes[0].fatal);

  testing::write_file(local_config_file(f.server), "a\nb\nc\n");
  EXPECT_FALSE(LoadLocalConfig(f.server).ok());
  // Boxes pile up in the host, so the short file's box is the second one.
  ASSERT_EQ(f.host.boxes.size(), 2u);
  EXPECT_NE(f.host.boxes[1].text.find("Unable to locate central server files (probably not logged in)"),
            std::string::npos);
  EXPECT_EQ(f.host.boxes[1].title, "Docvane Error");
}

TEST(WriteLocalConfig, WritesExactlySevenLines) {
  CoreFixture f;
  // The empty second value must still take a line of its own.
  ASSERT_TRUE(WriteLocalConfig(f.server, {"a", "", "c", "d", "e", "f", "g"}).ok());
  EXPECT_EQ(testing::read_file(local_config_file(f.server)), "a\n\nc\nd\ne\nf\ng\n");
}

}  // namespace
}  // namespace vexra::core
