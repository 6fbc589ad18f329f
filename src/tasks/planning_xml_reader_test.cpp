/*
 * Checks each numbered result of PlanningXmlReader::Load against small documents written to a
 * temporary folder. It also checks that a failed Load leaves no applications, then reads the
 * fields of the one good document.
 */
#include "tasks/planning_xml_reader.h"

#include <gtest/gtest.h>

#include "support/services.h"

namespace vexra::tasks {
namespace {

TEST(PlanningXmlReader, LoadResults) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    const char* xml;  // nullptr: no file
    int result;
  };
  // Each failing case meets read's checks in order: "no-applications-node" has a RefNum but fails
  // first on Applications, and "refnum-not-a-number" has no FormattedRefNum yet gets -7.
  const Case cases[] = {
      {"read", "<p:Proposal xmlns:p='urn:p'><p:RefNum> 42 </p:RefNum><FormattedRefNum>PP/42</FormattedRefNum>"
               "<DateSubmitted>2026-02-01</DateSubmitted><p:Applications><p:Householder x='1'>a</p:Householder>"
               "<!-- a note --><Listed/></p:Applications></p:Proposal>", 1},
      {"missing", nullptr, -2},
      {"not-a-proposal", "<Application><RefNum>1</RefNum></Application>", -3},
      {"not-xml", "<Proposal><RefNum>", -4},
      {"doctype", "<!DOCTYPE Proposal [<!ENTITY x 'y'>]><Proposal/>", -4},
      {"no-applications-node", "<Proposal><RefNum>1</RefNum><FormattedRefNum>F</FormattedRefNum></Proposal>", -5},
      {"no-applications", "<Proposal><Applications> <!-- none --> </Applications></Proposal>", -6},
      {"no-refnum", "<Proposal><Applications><A/></Applications><FormattedRefNum>F</FormattedRefNum></Proposal>", -7},
      {"refnum-not-a-number", "<Proposal><RefNum>PP-1</RefNum><Applications><A/></Applications></Proposal>", -7},
      {"refnum-too-big", "<Proposal><RefNum>4294967296</RefNum><Applications><A/></Applications></Proposal>", -7},
      {"no-formatted", "<Proposal><RefNum>1</RefNum><Applications><A/></Applications></Proposal>", -8},
  };
  for (const Case& c : cases) {
    const auto path = dir / (std::string(c.name) + ".xml");
    if (c.xml) testing::write_file(path, c.xml);
    PlanningXmlReader reader;
    EXPECT_EQ(reader.Load(path), c.result) << c.name;
    if (c.result != 1) {
      EXPECT_EQ(reader.ApplicationCount(), 0) << c.name;
    }
  }
  // A folder where the file should be cannot be read at all.
  std::filesystem::create_directories(dir / "folder.xml");
  // A directory at the path is neither missing nor malformed, so it gives the catch-all -1.
  EXPECT_EQ(PlanningXmlReader().Load(dir / "folder.xml"), -1);

  PlanningXmlReader reader;
  ASSERT_EQ(reader.Load(dir / "read.xml"), 1);
  // RefNum was " 42 ", with spaces and a prefixed element; trimming and prefix-free name matching
  // make it 42.
  EXPECT_EQ(reader.RefNum(), 42);
  EXPECT_EQ(reader.FormattedRefNum(), "PP/42");
  EXPECT_EQ(reader.DateSubmitted(), "01/02/2026");
  // The comment between the two applications is not counted; only elements become applications.
  ASSERT_EQ(reader.ApplicationCount(), 2);
  EXPECT_EQ(reader.ApplicationType(1), "Householder");
  // The element's XML keeps its prefix, and its attribute comes back in double quotes.
  EXPECT_EQ(reader.ApplicationXml(1), "<p:Householder x=\"1\">a</p:Householder>");
  EXPECT_EQ(reader.ApplicationType(2), "Listed");
  EXPECT_EQ(reader.ApplicationType(0), "");
  EXPECT_EQ(reader.ApplicationXml(3), "");
}

}  // namespace
}  // namespace vexra::tasks
