// The Planning Portal file, its contacts and its attachment set, on cabinets made here.
#include <gtest/gtest.h>

#include "fixtures/intake_context.h"
#include "intake/planning_file.h"
#include "intake/submission_sheet.h"
#include "support/lzx_cab.h"
#include "support/pretty_xml.h"
#include "support/zip_fixture.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::IntakeFixture;
using testing::read_file;
using testing::sub_field;
using testing::write_file;

// Name() puts a "." after the title and a space between forename and surname; the cases show that
// a missing forename drops the space ("Dr.Jones") while a missing surname keeps it ("Ann ").
TEST(Contact, NameAndTelephone) {
  struct Case {
    std::string title, fore, sur, name;
  };
  for (const auto& c : std::vector<Case>{{"Mr", "John", "Smith", "Mr.John Smith"},
                                         {"Dr", "", "Jones", "Dr.Jones"},
                                         {"", "Ann", "", "Ann "},
                                         {"", "", "", ""}}) {
    clsContact p;
    p.set(ContactPart::Title, c.title);
    p.set(ContactPart::ForeName, c.fore);
    p.set(ContactPart::SurName, c.sur);
    EXPECT_EQ(p.Name(), c.name);
  }
  // Telephone() joins the international code and the local number with no separator ("44" + "20
  // 123" gives "4420 123") and appends " Ext." plus the extension once one is set.
  clsContact t;
  t.set(ContactPart::Tel_InternationalCode, "44");
  t.set(ContactPart::Tel_LocalTelNo, "20 123");
  EXPECT_EQ(t.Telephone(), "4420 123");
  t.set(ContactPart::Tel_ExtensionNo, "5");
  EXPECT_EQ(t.Telephone(), "4420 123 Ext.5");
  // Each telephone part is held on its own, so setting the national code leaves the international
  // code as it was.
  t.set(ContactPart::Tel_NationalTelCode, "0");
  EXPECT_EQ(t.get(ContactPart::Tel_InternationalCode), "44");
}

// Each CR LF pair in a value becomes a single space and the \x01 is dropped, so no value can begin
// a new header line; the address also loses its leading space and trailing newline.
TEST(Contact, ValuesCannotStartAMailHeader) {
  clsContact p;
  p.set(ContactPart::SurName, "Smith\r\nBcc: everyone@example.org");
  p.set(ContactPart::EmailAddress, " jo@example.org\n");
  p.set(ContactPart::ForeName, "Jo\x01");
  EXPECT_EQ(p.Name(), "Jo Smith Bcc: everyone@example.org");
  EXPECT_EQ(p.EmailAddress(), "jo@example.org");
}

// Add returns the new item's 1-based position, or 0 with Error() set; a blank attach name gives
// "Blank File", and an attach name already held, compared without case ("att1" against "ATT1"),
// gives "Exists".
TEST(AttachmentSet, AddAddressAndApplications) {
  clsAttachment set;
  EXPECT_EQ(set.Add("", "/t/X", "X.PDF"), 0);
  EXPECT_EQ(set.Error(), "Blank File");
  EXPECT_EQ(set.Add("ATT1", "/t/DRAWINGS.cab", "DRAWINGS.cab"), 1);
  // A successful Add clears the error left by the failed one before it.
  EXPECT_EQ(set.Error(), "");
  EXPECT_EQ(set.Add("ATT2", "/t/PLANNING.XML", "PLANNING.XML"), 2);
  EXPECT_EQ(set.Add("att1", "/t/OTHER.PDF", "OTHER.PDF"), 0);
  EXPECT_EQ(set.Error(), "Exists");
  EXPECT_EQ(set.Count(), 2);
  // find matches the file name without case when the position is 0, and goes by position
  // otherwise; a position past Count() gives nullptr. A ".cab" name is marked COMPRESSED.
  EXPECT_TRUE(set.find("drawings.CAB", 0)->COMPRESSED);
  EXPECT_FALSE(set.find("", 2)->COMPRESSED);
  EXPECT_EQ(set.find("", 3), nullptr);

  set.set("NOSUCH.CAB", 0, ItemField::Title, "x");  // no item: nothing, Error untouched
  EXPECT_EQ(set.Error(), "Exists");
  // AddApplication joins names with ";", skips a name already present without regard to case
  // ("name1" against "Name1") and ignores an empty name.
  set.AddApplication("DRAWINGS.CAB", 0, "Name1");
  set.AddApplication("", 1, "name1");
  set.AddApplication("", 1, "Name2");
  set.AddApplication("", 1, "");
  EXPECT_EQ(set.find("", 1)->APPLICATION, "Name1;Name2");
  EXPECT_EQ(set.ReturnAttachNames("", 1), (std::vector<std::string>{"Name1", "Name2"}));
  // One-letter names are still told apart: "a;b" holds "a".
  for (const char* name : {"a", "b", "A"}) set.AddApplication("", 2, name);
  EXPECT_EQ(set.find("", 2)->APPLICATION, "a;b");
  // The compression mark goes by the name's own extension, not a dot in a folder.
  EXPECT_EQ(set.Add("ATT3", "/t/x.zip/PLAN", "x.zip/PLAN"), 3);
  EXPECT_FALSE(set.find("", 3)->COMPRESSED);

  // Delete fails on a position past the count and sets "Does not exist"; after removing positions
  // 3 and 1, PLANNING.XML moves up to position 1.
  EXPECT_FALSE(set.Delete("", 7));
  EXPECT_EQ(set.Error(), "Does not exist");
  EXPECT_TRUE(set.Delete("", 3));
  EXPECT_TRUE(set.Delete("DRAWINGS.CAB", 0));
  EXPECT_EQ(set.find("", 1)->AttachFileName, "PLANNING.XML");
}

// Each test starts with PLANNING.XML as ATT1 (blank until read() writes it) and a cabinet of three
// documents as ATT2.
class PlanningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cab = f.save("FULLPLANNINGPROPOSAL.CAB",
                 testing::make_cab({{"plan.pdf", "P"}, {"Elevation.PDF", "E"}, {"proposal.xml", "X"}}));
    set.Add("ATT1", f.save("PLANNING.XML", ""), "PLANNING.XML");
    set.Add("ATT2", cab, "FULLPLANNINGPROPOSAL.CAB");
  }
  // read() overwrites PLANNING.XML and parses it into the fixture's own set and contacts, so one
  // fixture's calls add to the same set.
  PlanningFile read(const std::string& xml) {
    write_file(f.dir / "PLANNING.XML", xml);
    return ReadPlanningXML(f.services, f.dir / "PLANNING.XML", set, applicant, agent);
  }

  IntakeFixture f;
  std::string cab;
  clsAttachment set;
  clsContact applicant, agent;
};

// Three FileAttachment entries and one ProposalXML entry; the second writes its cabinet tag in
// lower case, the third names a path outside the cabinet, and the applicant's surname carries an
// encoded CR LF.
const char* kPlanning = R"(<?xml version="1.0"?>
<app:Proposal xmlns:app="urn:a" xmlns:pType="urn:p" xmlns:apd="urn:d" xmlns:bs7666="urn:b">
 <RefNum>PP-123</RefNum><FormattedRefNum>PP/0123</FormattedRefNum>
 <Attachments>
  <FileAttachment><CABFilename>FULLPLANNINGPROPOSAL.CAB</CABFilename><FileName>plan.pdf</FileName>
   <DrawingNumber>A/101</DrawingNumber><RevisionNumber>n/a</RevisionNumber><SheetNumber/>
   <Description>Site plan</Description><AssociatedApplication>Householder</AssociatedApplication></FileAttachment>
  <FileAttachment><cabfilename>FULLPLANNINGPROPOSAL.CAB</cabfilename><FileName>ELEVATION.PDF</FileName>
   <DrawingNumber>102</DrawingNumber><Description></Description></FileAttachment>
  <FileAttachment><CABFilename>FULLPLANNINGPROPOSAL.CAB</CABFilename><FileName>../../etc/passwd</FileName>
   <DrawingNumber>666</DrawingNumber></FileAttachment>
 </Attachments>
 <Forms><ProposalXML><CABFilename>FULLPLANNINGPROPOSAL.CAB</CABFilename><FileName>proposal.xml</FileName>
   <DrawingNumber>X1</DrawingNumber></ProposalXML></Forms>
 <Description>Extension to rear</Description>
 <ApplicantAddress><ContactDetails PreferredContactMedium="Email">
   <pType:EmailTelephoneFax><apd:Email><apd:EmailAddress>ann@example.org</apd:EmailAddress></apd:Email>
    <apd:Telephone><apd:TelCountryCode>44</apd:TelCountryCode><apd:TelNationalNumber>20 123</apd:TelNationalNumber>
    </apd:Telephone></pType:EmailTelephoneFax>
   <pType:ExternalAddress><bs7666:PAON>12</bs7666:PAON><bs7666:SAON>Flat 3</bs7666:SAON>
    <bs7666:StreetDescription>High Street</bs7666:StreetDescription><bs7666:TOWN>Leeds</bs7666:TOWN>
   </pType:ExternalAddress></ContactDetails>
  <Name><PersonName><pType:PersonTitle>Mrs</pType:PersonTitle><pType:FirstName>Ann</pType:FirstName>
   <pType:LastName>Lee&#13;&#10;Bcc: x@example.org</pType:LastName></PersonName></Name></ApplicantAddress>
 <AgentAddress><Name><PersonName><pType:LastName>Agents Ltd</pType:LastName></PersonName></Name></AgentAddress>
</app:Proposal>)";

// The first document listed for a cabinet fills the cabinet's own item (ATT2) and each further one
// adds an item named "ATT2-<n>", so 2 items plus 3 more give 5; documents counts all 4 entries.
TEST_F(PlanningTest, EveryListedDocumentOfACabinetIsAnItemOfItsOwn) {
  auto file = read(kPlanning);

  EXPECT_EQ(file.ref_num, "PP-123");
  EXPECT_EQ(file.formatted_ref_num, "PP/0123");
  EXPECT_EQ(file.description, "Site plan");  // the first Description anywhere, here a document's
  EXPECT_EQ(file.documents, 4);
  ASSERT_EQ(set.Count(), 5);
  const auto& plan = set.items()[1];
  EXPECT_EQ(plan.AttachName, "ATT2");
  // DWGNO joins RefNum, the document's 1-based index and the drawing number with "/" turned to
  // "-": "PP-123" + "1" + "A/101" gives "PP-123-1-A-101". The revision "n/a" comes out as "A", and
  // the empty SheetNumber as "01".
  EXPECT_EQ(plan.DWGNO, "PP-123-1-A-101");
  EXPECT_EQ(plan.REVD, "A");
  EXPECT_EQ(plan.SHTNO, "01");
  EXPECT_EQ(plan.DRGTYPE, "Attachments");
  EXPECT_EQ(plan.APPLICATION, "Householder");
  const auto& elevation = set.items()[2];
  EXPECT_EQ(elevation.AttachName, "ATT2-2");
  EXPECT_EQ(elevation.DWGNO, "PP-123-2-102");
  // An empty Description falls back to "Attachment <index>"; with no SheetNumber element at all
  // SHTNO stays empty.
  EXPECT_EQ(elevation.TITLE, "Attachment 2");
  EXPECT_EQ(elevation.SHTNO, "");
  const auto& traversal = set.items()[3];
  EXPECT_EQ(traversal.FileName, "");  // not kept
  EXPECT_TRUE(f.services.logged_error("../../etc/passwd"));
  const auto& proposal = set.items()[4];
  EXPECT_EQ(proposal.DWGNO, "PP-123-4-X1");
  EXPECT_EQ(proposal.DRGTYPE, "Forms");

  // Each document comes out of its own expansion; the traversal name files nothing.
  const fs::path folder = f.work("SUB7");
  std::vector<std::string> contents;
  // Position 1 is PLANNING.XML, so the cabinet documents are positions 2 to 5, and position 4 is
  // the traversal entry.
  for (int pos = 2; pos <= set.Count(); ++pos) {
    auto expanded = set.Expand(f.extractor, "", pos, folder);
    if (pos == 4) {
      ASSERT_FALSE(expanded.ok());
      EXPECT_EQ(expanded.error().code, Errc::refused);
      continue;
    }
    ASSERT_TRUE(expanded.ok()) << pos << ": " << expanded.error().message;
    // Each document lands in a folder of its own one level under the given folder.
    EXPECT_EQ(expanded->parent_path().parent_path(), folder);
    contents.push_back(read_file(*expanded));
  }
  EXPECT_EQ(contents, (std::vector<std::string>{"P", "E", "X"}));
  // Each item gives a "FileName - Title" line ended by CR LF, so the traversal item, with neither,
  // gives " - ".
  EXPECT_EQ(attachment_list_text(set), "plan.pdf - Site plan\r\nELEVATION.PDF - Attachment 2\r\n - \r\n"
                                       "proposal.xml - \r\n");
}

TEST_F(PlanningTest, ContactsAndTheFieldMap) {
  read(kPlanning);
  // The CR LF from the XML becomes a space here too, as in the Contact test above.
  EXPECT_EQ(applicant.Name(), "Mrs.Ann Lee Bcc: x@example.org");
  EXPECT_EQ(applicant.EmailAddress(), "ann@example.org");
  EXPECT_EQ(applicant.get(ContactPart::PreferredContactMedium), "Email");
  EXPECT_EQ(applicant.get(ContactPart::Town), "Leeds");  // child names without regard to case
  EXPECT_EQ(agent.Name(), "Agents Ltd");
  EXPECT_TRUE(f.services.logged_error("PopulateContacts:AgentAddress has no ContactDetails"));

  agent.set(ContactPart::SAON, "Flat 3");
  agent.set(ContactPart::PAON, "12");
  agent.set(ContactPart::StreetDescription, "High Street");
  // Field names are matched without case ("app_add1"); a name that is not known, such as OTHER,
  // keeps its value.
  std::vector<store::SubFieldRecord> map{sub_field("app_add1"), sub_field("AGE_ADD1"), sub_field("APP_TEL"),
                                         sub_field("APP_EMAIL"), sub_field("AGE_SURNAME"), sub_field("OTHER")};
  map[5].Value = "kept";
  EXPECT_TRUE(RegisterSubDetailsPlanning(map, applicant, agent));
  // The applicant's address reads "PAON SAON,Street", while the agent's reads "SAON PAON Street".
  EXPECT_EQ(map[0].Value, "12 Flat 3,High Street");
  EXPECT_EQ(map[1].Value, "Flat 3 12 High Street");
  EXPECT_EQ(map[2].Value, "4420 123");
  EXPECT_EQ(map[3].Value, "ann@example.org");
  EXPECT_EQ(map[4].Value, "Agents Ltd");
  EXPECT_EQ(map[5].Value, "kept");

  // Blank parts still keep their separators, so a contact with only a SAON gives " Flat 3,".
  clsContact none;
  std::vector<store::SubFieldRecord> add{sub_field("APP_ADD1")};
  none.set(ContactPart::SAON, "Flat 3");
  RegisterSubDetailsPlanning(add, none, none);
  EXPECT_EQ(add[0].Value, " Flat 3,");
}

// A pretty printer's line breaks and indentation around the values are no part of them.
TEST_F(PlanningTest, PrettyPrintedFileReadsAsThePlainOne) {
  // Each read starts from the fixture's own two items and empty contacts, and every field of every
  // item and contact part is flattened into one string to compare.
  const auto read_all = [&](const std::string& xml) {
    set = clsAttachment();
    set.Add("ATT1", f.save("PLANNING.XML", ""), "PLANNING.XML");
    set.Add("ATT2", cab, "FULLPLANNINGPROPOSAL.CAB");
    applicant = agent = clsContact();
    const auto file = read(xml);
    std::string all = file.ref_num + "|" + file.formatted_ref_num + "|" + file.description + "\n";
    for (const auto& i : set.items())
      all += i.DWGNO + "|" + i.TITLE + "|" + i.SHTNO + "|" + i.REVD + "|" + i.FileName + "|" + i.APPLICATION + "\n";
    for (const clsContact* c : {&applicant, &agent})
      for (std::size_t p = 0; p < static_cast<std::size_t>(ContactPart::count_); ++p)
        all += c->get(static_cast<ContactPart>(p)) + "|";
    return all;
  };
  const std::string plain = read_all(kPlanning);
  // The first item, PLANNING.XML, has no document fields, so it gives "|||||".
  ASSERT_NE(plain.find("PP-123|PP/0123|Site plan\n|||||\nPP-123-1-A-101|Site plan|01|A|plan.pdf|Householder\n"),
            std::string::npos)
      << plain;
  EXPECT_EQ(read_all(testing::pretty_printed(kPlanning)), plain);
}

// Without a RefNum the drawing number starts with the empty reference, "-1-7", and the missing
// element is logged.
TEST_F(PlanningTest, MissingRefNumAndAnUnreadableFile) {
  auto file = read("<P><FileAttachment><CABFilename>FULLPLANNINGPROPOSAL.CAB</CABFilename>"
                   "<DrawingNumber>7</DrawingNumber></FileAttachment></P>");
  EXPECT_EQ(file.ref_num, "");
  EXPECT_EQ(set.items()[1].DWGNO, "-1-7");
  EXPECT_TRUE(f.services.logged_error("ReadPlanningXML:no RefNum element"));

  // XML that cannot be parsed gives loaded false and no documents.
  auto broken = read("<P><unclosed>");
  EXPECT_FALSE(broken.loaded);
  EXPECT_EQ(broken.documents, 0);
}

// Only cabinets are expanded: a zip gives unsupported, and a document name the cabinet lacks gives
// not_found and leaves EXPANDEDFILE empty.
TEST_F(PlanningTest, ExpandRefusesWhatIsNoCabinetOrLacksTheDocument) {
  testing::write_zip(f.dir / "temp" / "DOCS.ZIP", {{"a.pdf", "a"}});
  set.Add("ATT3", (f.dir / "temp" / "DOCS.ZIP").string(), "DOCS.ZIP");
  set.set("DOCS.ZIP", 0, ItemField::FileName, "a.pdf");
  auto zip = set.Expand(f.extractor, "DOCS.ZIP", 0, f.work("SUB7"));
  ASSERT_FALSE(zip.ok());
  EXPECT_EQ(zip.error().code, Errc::unsupported);

  set.set("FULLPLANNINGPROPOSAL.CAB", 0, ItemField::FileName, "absent.pdf");
  auto absent = set.Expand(f.extractor, "FULLPLANNINGPROPOSAL.CAB", 0, f.work("SUB7"));
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().code, Errc::not_found);
  EXPECT_EQ(set.find("FULLPLANNINGPROPOSAL.CAB", 0)->EXPANDEDFILE, "");
}

}  // namespace
}  // namespace vexra::intake
