// Detail files (".CSV") and form files (".XML") read into the field map, the submission
// record and the spreadsheet's register record.
#include <gtest/gtest.h>

#include "fixtures/intake_context.h"
#include "intake/detail_files.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::IntakeFixture;
using testing::sub_field;
using testing::write_file;

const std::string kSub = "SUB42";

class DetailFilesTest : public ::testing::Test {
 protected:
  DetailFilesTest() {
    sub.SubID = kSub;
    sub.LGPRef = "{TAG}";
    sub.MailFrom = "from the mail";
    sub.MailAddress = "SMTP:sender@example.org";
    f.settings.DvSubIDField = "DVUSER2";
    f.settings.LGPREFField = "DVUSER3";
  }
  DetailRead read_csv(const std::string& bytes) {
    write_file(f.dir / "TAG.CSV", bytes);
    auto ctx = f.context();
    return RegisterSubDetails(ctx, sub, f.dir / "TAG.CSV", doc, kSub, "");
  }
  DetailRead read_xml(const std::string& text) {
    write_file(f.dir / "TAG.XML", text);
    auto ctx = f.context();
    return RegisterSubDetailsXML(ctx, sub, f.dir / "TAG.XML", doc, kSub, "");
  }
  std::vector<std::string> values() const {
    std::vector<std::string> v;
    for (const auto& e : f.sub_fields) v.push_back(e.Value);
    return v;
  }

  IntakeFixture f;
  store::SubmissionRecord sub;
  docreg::DocumentRecord doc;
};

TEST_F(DetailFilesTest, RolesQuotedItemsAndWindows1252) {
  f.sub_fields = {sub_field("Ref", "LGPREF"),      sub_field("Name", "APPNAME"),
                  sub_field("Mail", "appemail"),   sub_field("Agent", "AGENTEMAIL"),
                  sub_field("Site", "", "LOC_ADD1"), sub_field("Post", "", "loc_postcode"),
                  sub_field("Cafe", "", "", "DVUSER1"), sub_field("No", "APPNO")};
  sub.SubID = "BEFORE";
  auto out = read_csv("{ABC-1}, \"O'Brien, J\x92s\" ,jane@example.org,SMTP:agent@example.org,"
                      "\"12 High St,\r\nFlat 2\",AB1 2CD,Caf\xe9,x\r\n");

  EXPECT_EQ(out.outcome, DetailOutcome::read);
  EXPECT_EQ(out.items, 8u);
  EXPECT_EQ(sub.LGPRef, "{ABC-1}");
  EXPECT_EQ(sub.MailFrom, "O Brien J\u2019s");
  EXPECT_EQ(sub.MailAddress, "SMTP:jane@example.org");
  EXPECT_EQ(sub.AgentEmail, "SMTP:agent@example.org");  // a prefixed address is recognised
  EXPECT_EQ(sub.LocAdd1, "12 High St Flat 2");
  EXPECT_EQ(sub.LocPostcode, "AB1 2CD");
  EXPECT_EQ(sub.SubID, kSub);  // APPNO without a building-control ID
  EXPECT_EQ(doc.DVUSER1, "Caf\u00e9");
  EXPECT_EQ(doc.DVUSER2, kSub);
  EXPECT_EQ(doc.DVUSER3, "{TAG}");  // the tag as it stood before the file was read
  EXPECT_EQ(f.sub_fields[1].Value, "O Brien J\u2019s");
}

// A detail file written in UTF-8 and one in windows-1252 give the same values.
TEST_F(DetailFilesTest, FileInUtf8OrWindows1252GivesTheSameValues) {
  struct Case {
    const char* encoding;
    std::string bytes;
  };
  const std::string utf8 = "J\xC3\xBCri \xC3\x95unapuu,M\xC3\xA4" "e t\xC3\xA4nav 1 \xE2\x80\x93 Tallinn,\xE2\x82\xAC 5\r\n";
  const std::string cp1252 = "J\xFCri \xD5unapuu,M\xE4" "e t\xE4nav 1 \x96 Tallinn,\x80 5\r\n";
  for (const auto& c : std::vector<Case>{{"UTF-8", utf8}, {"windows-1252", cp1252}, {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8}}) {
    SCOPED_TRACE(c.encoding);
    f.sub_fields = {sub_field("Name", "APPNAME"), sub_field("Site", "", "LOC_ADD1"), sub_field("Fee", "", "", "DVUSER1")};
    auto out = read_csv(c.bytes);
    EXPECT_EQ(out.outcome, DetailOutcome::read);
    EXPECT_EQ(values(), (std::vector<std::string>{"Jüri Õunapuu", "Mäe tänav 1 – Tallinn", "€ 5"}));
    EXPECT_EQ(sub.MailFrom, "Jüri Õunapuu");
    EXPECT_EQ(sub.LocAdd1, "Mäe tänav 1 – Tallinn");
    EXPECT_EQ(doc.DVUSER1, "€ 5");
  }
}

TEST_F(DetailFilesTest, ItemsFillEntriesByPositionOnly) {
  f.sub_fields = {sub_field("A"), sub_field("B"), sub_field("C"), sub_field("D", "APPNAME")};
  read_csv("a\n\nc");  // the blank line is entry B's empty item
  EXPECT_EQ(values(), (std::vector<std::string>{"a", "", "c", ""}));
  EXPECT_EQ(sub.MailFrom, "from the mail");  // entry D got no item: its role is not applied

  read_csv("1,2,3,4,5,6");
  EXPECT_EQ(values(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// A file without a line of values is read as one without items: only the three register
// fields are set. When SUBFILEHASDESC took its one line, a status line names the file, so
// that a setting that does not fit the files shows in the log.
TEST_F(DetailFilesTest, FileWithoutALineOfValuesGivesNoItems) {
  f.sub_fields = {sub_field("A", "APPNAME", "", "DVUSER1")};
  const std::string note =
      (f.dir / "TAG.CSV").string() + " has no line of values below its first line, which SUBFILEHASDESC has read as descriptions";
  struct Case {
    bool described;
    const char* bytes;
    std::size_t items;
    bool noted;
  } cases[] = {
      {true, "Name,Mail,Site\r\n", 0, true},
      {true, "Name,Mail,Site", 0, true},
      {true, "Name,Mail,Site\r\n \r\n\t\n", 2, true},  // blank lines are empty items all the same
      {false, "", 0, false},
      {false, "\r\n", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    f.settings.SUBFILEHASDESC = c.described;
    f.services.lines.clear();
    doc = {};
    sub.MailFrom = "from the mail";
    auto out = read_csv(c.bytes);
    EXPECT_EQ(out.outcome, DetailOutcome::read);
    EXPECT_EQ(out.items, c.items);
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(f.services.rows.empty());
    EXPECT_TRUE(f.services.errors.empty());
    EXPECT_EQ(f.services.lines, c.noted ? std::vector<std::string>{note} : std::vector<std::string>{});
    EXPECT_EQ(doc.DVUSER2, kSub);
    EXPECT_EQ(doc.DVUSER3, "{TAG}");
    EXPECT_EQ(doc.DVUSER1, "");
    EXPECT_EQ(sub.MailFrom, c.items ? "" : "from the mail");  // an empty item is a value all the same
  }
  // A line of empty values is a line of values.
  f.settings.SUBFILEHASDESC = true;
  f.services.lines.clear();
  auto out = read_csv("Name\r\n,\r\n");
  EXPECT_EQ(out.items, 2u);
  EXPECT_TRUE(f.services.lines.empty());
}

TEST_F(DetailFilesTest, AddressesAreCheckedAndInvalidOnesGetNoMail) {
  f.sub_fields = {sub_field("Mail", "APPEMAIL")};
  const std::string len45 = std::string(33, 'a') + "@example.org";
  struct Case {
    std::string item;
    std::string stored;
    bool too_long;
  };
  const std::vector<Case> cases{
      {len45, "SMTP:" + len45, false},
      {"b" + len45, "SMTP:b" + len45, true},
      {"\"a@example.org b@example.org\"", "SMTP:", false},
      {"\"Jane <jane@example.org>\"", "SMTP:", false},
      {"\"jane@example.org\r\nBcc: all@example.org\"", "SMTP:", false},
      {"no address at all", "SMTP:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    f.services.lines.clear();
    f.services.errors.clear();
    auto out = read_csv(c.item);
    EXPECT_EQ(sub.MailAddress, c.stored);
    EXPECT_EQ(f.services.logged("ERROR: Applicant email address too long"), c.too_long);
    const bool rejected = c.stored == "SMTP:";
    EXPECT_EQ(out.rejected_addresses.size(), rejected ? 1u : 0u);
    EXPECT_EQ(f.services.logged_error("Applicant email address is not valid"), rejected);
  }
}

TEST_F(DetailFilesTest, MissingFileChangesNothingAndAnUnreadableOneIsInvalid) {
  f.sub_fields = {sub_field("A")};
  auto ctx = f.context();
  auto missing = RegisterSubDetails(ctx, sub, f.dir / "NONE.CSV", doc, kSub, "");
  EXPECT_EQ(missing.outcome, DetailOutcome::missing);
  EXPECT_TRUE(f.services.doc_values.empty());

  fs::create_directories(f.dir / "FOLDER.CSV");
  auto unreadable = RegisterSubDetails(ctx, sub, f.dir / "FOLDER.CSV", doc, kSub, "");
  EXPECT_EQ(unreadable.outcome, DetailOutcome::invalid);
  ASSERT_EQ(f.services.rows.size(), 1u);
  EXPECT_EQ(f.services.rows[0].type, "RegisterSubDetails");
  EXPECT_EQ(f.services.rows[0].description.rfind("The attached submission detail file is invalid-", 0), 0u);
  EXPECT_EQ(f.services.rows[0].action, "Submission Aborted");
  EXPECT_TRUE(f.services.logged_error("RegisterSubDetails:"));
}

TEST_F(DetailFilesTest, FormFileFillsByNameAndAppliesEveryEntry) {
  f.sub_fields = {sub_field("applicantname", "APPNAME"), sub_field("lg:Site", "", "LOC_ADD1"),
                  sub_field("Site"), sub_field("Mail", "APPEMAIL"), sub_field("Unsupplied", "", "", "DVUSER1"),
                  sub_field("Agent", "AGENTEMAIL")};
  doc.DVUSER1 = "old";
  auto out = read_xml(
      "<?xml version='1.0' encoding='windows-1252'?>"
      "<lg:Form xmlns:lg='urn:x'><Outer><Details>"
      "<ApplicantName>Ren\xe9 O'Neil</ApplicantName><lg:Site>1 Long Road\nTown</lg:Site>"
      "<Agent>agent@example.org</Agent></Details></Outer>"
      "<Details><ApplicantName>second</ApplicantName></Details></lg:Form>");

  EXPECT_EQ(out.outcome, DetailOutcome::read);
  EXPECT_EQ(sub.MailFrom, "Ren\u00e9 O Neil");
  EXPECT_EQ(sub.LocAdd1, "1 Long Road\nTown");  // line feeds stay in form values
  EXPECT_EQ(f.sub_fields[2].Value, "");         // the prefix is part of the name
  EXPECT_EQ(sub.MailAddress, "SMTP:");          // no element for the applicant's address
  EXPECT_EQ(sub.AgentEmail, "");                // the form file has no agent address role
  EXPECT_EQ(doc.DVUSER1, "");                   // set although the file did not supply it
  ASSERT_TRUE(f.state.form_document);
}

// White space around a value, as a pretty printer writes a form file or a quoted detail-file
// item holds it, is no part of it; line feeds inside a form value stay.
TEST_F(DetailFilesTest, WhiteSpaceAroundAValueIsNoPartOfIt) {
  f.sub_fields = {sub_field("ApplicantName", "APPNAME"), sub_field("ApplicantEmail", "APPEMAIL"),
                  sub_field("SiteAddress", "", "LOC_ADD1"), sub_field("SitePostcode", "", "LOC_POSTCODE")};
  struct Case {
    const char* what;
    bool form_file;
    std::string text, site;
  } cases[] = {
      {"form file", true,
       "<?xml version='1.0'?>\n<Form>\n  <Details>\n    <ApplicantName>\n      Jo Bloggs\n    </ApplicantName>\n"
       "    <ApplicantEmail>\n      r1@rules.example\n    </ApplicantEmail>\n"
       "    <SiteAddress>\r\n\t 1 High Street\nTown \t\r\n</SiteAddress>\n"
       "    <SitePostcode>\n      ZZ9 1AA\n    </SitePostcode>\n  </Details>\n</Form>\n",
       "1 High Street\nTown"},
      {"detail file", false,
       "\"\n\tJo Bloggs\n\",\"\n\tr1@rules.example\n\",\" \t1 High Street \",\"\n\tZZ9 1AA\n\"\r\n", "1 High Street"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sub = {};
    auto out = c.form_file ? read_xml(c.text) : read_csv(c.text);
    ASSERT_EQ(out.outcome, DetailOutcome::read);
    EXPECT_EQ(values(), (std::vector<std::string>{"Jo Bloggs", "r1@rules.example", c.site, "ZZ9 1AA"}));
    EXPECT_EQ(sub.MailFrom, "Jo Bloggs");
    EXPECT_EQ(sub.MailAddress, "SMTP:r1@rules.example");
    EXPECT_EQ(sub.LocAdd1, c.site);
    EXPECT_EQ(sub.LocPostcode, "ZZ9 1AA");
    EXPECT_TRUE(out.rejected_addresses.empty());
  }
}

TEST_F(DetailFilesTest, FormFileFailures) {
  f.sub_fields = {sub_field("A", "APPNAME")};
  struct Case {
    std::string what;
    std::string xml;
  };
  for (const Case& c : std::vector<Case>{{"no Details", "<Form><Other/></Form>"},
                                         {"not well-formed", "<Form><Details>"},
                                         {"a DTD", "<!DOCTYPE x [<!ENTITY e 'x'>]><Form><Details/></Form>"}}) {
    SCOPED_TRACE(c.what);
    f.services.rows.clear();
    f.services.doc_values.clear();
    auto out = read_xml(c.xml);
    EXPECT_EQ(out.outcome, DetailOutcome::invalid);
    ASSERT_EQ(f.services.rows.size(), 1u);
    EXPECT_EQ(f.services.rows[0].type, "SUBMISSION DETAILS");
    EXPECT_TRUE(f.services.doc_values.empty());  // nothing after the failure runs
  }
  // A missing form file leaves no form document of an earlier mail behind.
  auto ctx = f.context();
  read_xml("<Form><Details/></Form>");
  ASSERT_TRUE(f.state.form_document);
  RegisterSubDetailsXML(ctx, sub, f.dir / "GONE.XML", doc, kSub, "");
  EXPECT_FALSE(f.state.form_document);
}

}  // namespace
}  // namespace vexra::intake
