// Attachment lists (".INV") and the form file's "Document" elements matched to the mail's
// attachments.
#include <gtest/gtest.h>

#include "fixtures/intake_context.h"
#include "intake/attachment_lists.h"
#include "intake/form_document.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using testing::IntakeFixture;
using testing::write_file;

// The submission ID. Each listed document number is built from this ID, the document's count and
// its cleaned number, as in "SUB42-1-101".
const std::string kSub = "SUB42";

// SysField names the attachment record's field. A non-empty DvField also names the register field
// the value is merged into, as docs[3].DWGNO shows.
store::AttachFieldRecord column(std::string sys, std::string dv = "") {
  store::AttachFieldRecord c;
  c.SysField = std::move(sys);
  c.DvField = std::move(dv);
  return c;
}

class AttachmentListsTest : public ::testing::Test {
 protected:
  AttachmentListsTest() {
    sub.SubID = kSub;
    // The list's items fill these columns in order: file name, number, sheet, revision, title,
    // project. Only DWGNO and TITLE reach the register records.
    f.attach_fields = {column("FILENAME"), column("DWGNO", "DWGNO"), column("SHT"), column("REVD"),
                       column("TITLE", "TITLE"), column("PROJECT")};
  }
  // The mail's attachments by received name, position 0 empty.
  void mail(const std::vector<std::string>& names) {
    // Position 0 stays an empty record, so attachment i sits at atts[i]. docs is sized after the
    // loop, so docs[i] pairs with atts[i].
    atts.assign(1, AttachmentRecord{});
    for (const auto& n : names) {
      AttachmentRecord a;
      a.SubID = kSub;
      a.AttachName = a.OrigName = n;
      atts.push_back(a);
    }
    docs.assign(atts.size(), docreg::DocumentRecord{});
  }
  // Every call writes TAG.INV again, replacing the list that an earlier call in the same test
  // wrote.
  ListRead read_inv(const std::string& text) {
    write_file(f.dir / "TAG.INV", text);
    auto ctx = f.context();
    return AssignAttachMents(ctx, kSub, atts, f.dir / "TAG.INV", docs, sub);
  }
  ListRead read_form(const std::string& xml) {
    write_file(f.dir / "TAG.XML", xml);
    // AssignAttachMentsXML takes no path. It reads the form document that load_form_document left
    // in f.state, so that load has to succeed first.
    EXPECT_TRUE(load_form_document(f.state, f.dir / "TAG.XML").ok());
    auto ctx = f.context();
    return AssignAttachMentsXML(ctx, kSub, atts, docs, sub);
  }

  IntakeFixture f;
  store::SubmissionRecord sub;
  AttachmentRecords atts;
  std::vector<docreg::DocumentRecord> docs;
};

TEST_F(AttachmentListsTest, ListedDocumentsGetTheirAttachments) {
  mail({"TAG.CSV", "TAG.INV", "A.PDF", "b.pdf"});
  // The list names "a.pdf" and "B.PDF" for the mail's "A.PDF" and "b.pdf", so names match without
  // regard to letter case. The quoted title keeps its comma inside one item.
  auto out = read_inv("a.pdf,101,,n/a,\"Plan, ground: floor\",P1\r\nB.PDF,A/7,2,c,Elevation,P1\r\n");

  EXPECT_EQ(out.outcome, ListOutcome::read);
  EXPECT_EQ(out.numbered, 2);
  EXPECT_EQ(out.matched, 2);
  EXPECT_EQ(sub.NUMDOCS, 2);
  EXPECT_TRUE(f.services.rows.empty());
  const AttachmentRecord& a = atts[3];
  EXPECT_EQ(a.DWGNO, "SUB42-1-101");
  EXPECT_EQ(a.SHEETNO, "01");
  EXPECT_EQ(a.REVD, "A");  // "N/A" is told before the cleaning turns its "/" into "-"
  // Cleaning drops the comma and the colon from the quoted title.
  EXPECT_EQ(a.TITLE, "Plan ground floor");
  EXPECT_EQ(a.PROJECT, "P1");
  const AttachmentRecord& b = atts[4];
  // "A/7" is cleaned to "A-7" and this is the second numbered row, giving "SUB42-2-A-7". Its sheet
  // "2" is kept without padding, while the first row's empty sheet became "01".
  EXPECT_EQ(b.DWGNO, "SUB42-2-A-7");
  EXPECT_EQ(b.SHEETNO, "2");
  EXPECT_EQ(b.REVD, "C");
  EXPECT_EQ(docs[3].DWGNO, "SUB42-1-101");  // the mapped register fields, merged
  EXPECT_EQ(docs[4].TITLE, "Elevation");
  // TAG.CSV at position 1 is not named by the list and gets no number.
  EXPECT_TRUE(atts[1].DWGNO.empty());
  ASSERT_EQ(f.services.attach_log.size(), 2u);
  EXPECT_EQ(f.services.attach_log[1].DWGNO, "SUB42-2-A-7");
  EXPECT_TRUE(f.services.logged("SUB42Set Doc Number for Att -1 as SUB42-2-A-7"));
  EXPECT_TRUE(f.services.logged("SUB42:Match Found"));
}

// A list written in UTF-8 and one in windows-1252 name the same attachments, with or
// without a byte order mark and a line of descriptions.
TEST_F(AttachmentListsTest, ListInUtf8OrWindows1252NamesTheSameAttachments) {
  struct Case {
    const char* encoding;
    std::string bytes;
    bool described;
  };
  // Both lists spell the second name in other letter case than the mail does, and it still
  // matches.
  const std::string utf8 = "EELANAL\xC3\x9C\xC3\x9CSI P\xC3\x84RING.JPG,1,01,A,P\xC3\xA4ring \xE2\x80\x93 \xC3\xB5u,P\r\n"
                           "plaan \xC3\x95UE.pdf,2,01,A,Plaan,P\r\n";
  const std::string cp1252 = "EELANAL\xDC\xDCSI P\xC4RING.JPG,1,01,A,P\xE4ring \x96 \xF5u,P\r\nplaan \xD5UE.pdf,2,01,A,Plaan,P\r\n";
  // In the described cases the first line holds descriptions, and ATTACHFILEHASDESC set true for
  // them makes the reader pass over it.
  const std::vector<Case> cases{{"UTF-8", utf8, false},
                                {"windows-1252", cp1252, false},
                                {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, false},
                                {"UTF-8 described", "Fail,Nr,Leht,Rev,Pealkiri \xC3\xB5u,Projekt\r\n" + utf8, true},
                                {"windows-1252 described", "Fail,Nr,Leht,Rev,Pealkiri \xF5u,Projekt\r\n" + cp1252, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    // The fixture lives across the cases, so the setting and the reported rows are reset for each
    // one. mail() resets atts and docs.
    f.settings.ATTACHFILEHASDESC = c.described;
    f.services.rows.clear();
    mail({"TAG.CSV", "TAG.INV", "EELANALÜÜSI PÄRING.JPG", "Plaan Õue.PDF"});
    auto out = read_inv(c.bytes);
    EXPECT_EQ(out.matched, 2);
    EXPECT_TRUE(out.unmatched.empty());
    EXPECT_TRUE(f.services.rows.empty());
    EXPECT_EQ(atts[3].DWGNO, "SUB42-1-1");
    EXPECT_EQ(atts[3].TITLE, "Päring – õu");
    EXPECT_EQ(atts[4].DWGNO, "SUB42-2-2");
  }
}

TEST_F(AttachmentListsTest, RowWithoutNumberIsSkippedAndReported) {
  mail({"A.PDF", "B.PDF"});
  auto out = read_inv("A.PDF,,01,A,a,P\nB.PDF,102,01,A,b,P\n");

  EXPECT_TRUE(f.services.logged("ERROR: Blank document number detected"));
  EXPECT_EQ(out.without_number, (std::vector<std::string>{"A.PDF"}));
  EXPECT_TRUE(atts[1].DWGNO.empty());
  // B.PDF is the list's second row but gets count 1. A row without a number takes no count, and
  // NUMDOCS likewise counts only the numbered row.
  EXPECT_EQ(atts[2].DWGNO, "SUB42-1-102");
  EXPECT_EQ(sub.NUMDOCS, 1);
  ASSERT_EQ(f.services.rows.size(), 1u);
  EXPECT_NE(f.services.rows[0].description.find("no document number"), std::string::npos);
}

TEST_F(AttachmentListsTest, EachAttachmentCarriesOneListedDocument) {
  mail({"A.PDF"});
  // With one attachment, the first row naming it wins and the second is a duplicate. The closing
  // row compares attachments with attributed rows, 1/2.
  auto out = read_inv("A.PDF,1,01,A,first,P\nA.PDF,2,01,A,second,P\n");
  EXPECT_EQ(out.duplicates, (std::vector<std::string>{"A.PDF"}));
  EXPECT_EQ(atts[1].TITLE, "first");
  EXPECT_EQ(sub.NUMDOCS, 1);
  ASSERT_EQ(f.services.rows.size(), 2u);
  EXPECT_NE(f.services.rows[0].description.find("listed more than once"), std::string::npos);
  EXPECT_EQ(f.services.rows[1].description, "The number of attachments is less then the attributed ones(1/2)");

  // Two attachments of one name and two rows naming it: one each.
  f.services.rows.clear();
  // Two attachments of one name take the rows naming it in order, so nothing is reported.
  mail({"A.PDF", "A.PDF"});
  read_inv("A.PDF,1,01,A,first,P\nA.PDF,2,01,A,second,P\n");
  EXPECT_EQ(atts[1].TITLE, "first");
  EXPECT_EQ(atts[2].TITLE, "second");
  EXPECT_TRUE(f.services.rows.empty());
}

TEST_F(AttachmentListsTest, BaseNameMatchesOnlyAnArchive) {
  mail({"TAG.CSV", "DRAWING1.ZIP", "SITE.CAB"});
  // Every row names another extension than its attachment. DRAWING1.PDF and site.dwg match by base
  // name against a ZIP and a CAB. TAG.PDF stays unmatched against TAG.CSV, yet still takes count
  // 1, so the later rows get 2 and 3.
  auto out = read_inv("TAG.PDF,1,,,,\nDRAWING1.PDF,2,,,,\nsite.dwg,3,,,,\n");
  EXPECT_TRUE(atts[1].DWGNO.empty());  // a detail file never carries a listed document
  EXPECT_EQ(atts[2].DWGNO, "SUB42-2-2");
  EXPECT_EQ(atts[3].DWGNO, "SUB42-3-3");
  EXPECT_EQ(out.unmatched, (std::vector<std::string>{"TAG.PDF"}));
}

TEST_F(AttachmentListsTest, ShortLastRecordKeepsItsMissingColumnsEmpty) {
  f.settings.ATTACHFILEHASDESC = true;
  mail({"A.PDF"});
  // The header is passed over. The record's missing sheet and revision stay empty instead of the
  // "01" and "A" that an empty item gets.
  auto out = read_inv("File,Number,Sheet,Rev,Title,Project\nA.PDF,5\n");
  ASSERT_EQ(out.documents.size(), 1u);
  EXPECT_EQ(atts[1].DWGNO, "SUB42-1-5");
  EXPECT_EQ(atts[1].SHEETNO, "");
  EXPECT_EQ(atts[1].REVD, "");
}

// An Enter typed after the last record (a blank line, or one of white space) lists no
// document; a record at the end that holds any value still does, and a blank line between
// records is still an empty item.
TEST_F(AttachmentListsTest, BlankRecordsAtTheEndListNoDocument) {
  // Every case starts with this full record, so atts[1] always gets "SUB42-1-1" whatever follows.
  const std::string kA = "A.PDF,1,01,A,a,P\r\n";
  struct Case {
    std::string text;
    std::size_t documents;
    std::size_t without_number;
  } cases[] = {
      {kA, 1, 0},
      {kA + "\r\n", 1, 0},
      {kA + "  \t\r\n", 1, 0},
      {kA + "\r\n\r\n\r\n", 1, 0},
      {kA + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n", 1, 0},  // more blank items than a record holds
      {kA + "\" \",\"\t\r\n\",  \r\n", 1, 0},             // quoted white space
      {kA + ",,,,x\r\n", 2, 1},
      {kA + "\r\nB.PDF,2,01,A,b,P\r\n", 3, 1},  // the records after the blank line are shifted by one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    f.services.rows.clear();
    mail({"A.PDF", "B.PDF"});
    auto out = read_inv(c.text);
    // A record holding any value counts as a document, numbered or not. The ",,,,x" record is one
    // without a number.
    EXPECT_EQ(out.documents.size(), c.documents);
    EXPECT_EQ(out.without_number.size(), c.without_number);
    EXPECT_EQ(atts[1].DWGNO, "SUB42-1-1");
    std::size_t reported = 0;
    // Counts the rows reporting a record without a number; each such record must give exactly one.
    for (const auto& r : f.services.rows) reported += r.description.find("no document number") != std::string::npos;
    EXPECT_EQ(reported, c.without_number);
  }
}

TEST_F(AttachmentListsTest, MissingAndUnreadableLists) {
  mail({"A.PDF"});
  sub.NUMDOCS = 9;
  auto ctx = f.context();
  // A list that does not exist is no error: NUMDOCS drops to 0 and nothing is reported.
  auto missing = AssignAttachMents(ctx, kSub, atts, f.dir / "NONE.INV", docs, sub);
  EXPECT_EQ(missing.outcome, ListOutcome::missing);
  EXPECT_EQ(sub.NUMDOCS, 0);
  EXPECT_TRUE(f.services.rows.empty());

  sub.NUMDOCS = 9;
  // A directory stands under the list's name and cannot be read as a file. This aborts the
  // submission with one row and leaves NUMDOCS as it was.
  fs::create_directories(f.dir / "DIR.INV");
  auto unreadable = AssignAttachMents(ctx, kSub, atts, f.dir / "DIR.INV", docs, sub);
  EXPECT_EQ(unreadable.outcome, ListOutcome::invalid);
  EXPECT_EQ(sub.NUMDOCS, 9);
  ASSERT_EQ(f.services.rows.size(), 1u);
  EXPECT_EQ(f.services.rows[0].type, "AssignAttachMents");
  EXPECT_EQ(f.services.rows[0].action, "Submission Aborted");
}

// A list with only its line of descriptions is a submission without listed documents:
// NUMDOCS 0, nothing matched, no error row; a status line names the file.
TEST_F(AttachmentListsTest, ListWithoutALineOfValuesListsNoDocuments) {
  f.settings.ATTACHFILEHASDESC = true;
  mail({"A.PDF"});
  sub.NUMDOCS = 9;
  // With only the descriptions line, the status note naming the file is the only sign of it.
  auto out = read_inv("File,Number,Sheet,Rev,Title,Project\n");
  EXPECT_EQ(out.outcome, ListOutcome::read);
  EXPECT_TRUE(out.documents.empty());
  EXPECT_EQ(sub.NUMDOCS, 0);
  EXPECT_EQ(atts[1].DWGNO, "");
  EXPECT_TRUE(f.services.rows.empty());
  EXPECT_TRUE(f.services.errors.empty());
  EXPECT_TRUE(f.services.attach_log.empty());
  EXPECT_TRUE(f.services.logged((f.dir / "TAG.INV").string() +
                                " has no line of values below its first line, which ATTACHFILEHASDESC has read as "
                                "descriptions"));

  // An empty list without a line of descriptions: the same, without the line.
  f.settings.ATTACHFILEHASDESC = false;
  f.services.lines.clear();
  sub.NUMDOCS = 9;
  // An empty list with descriptions off is read the same way, with no documents and no note.
  out = read_inv("");
  EXPECT_EQ(out.outcome, ListOutcome::read);
  EXPECT_EQ(sub.NUMDOCS, 0);
  EXPECT_TRUE(f.services.rows.empty());
  EXPECT_FALSE(f.services.logged("has no line of values"));
}

TEST_F(AttachmentListsTest, FormFileDocuments) {
  mail({"TAG.XML", "P1.PDF", "P2.PDF"});
  // Element names match without regard to case, so filename and FileName are both read.
  auto out = read_form(
      "<Form><Documents>"
      "<Document><filename>P1.PDF</filename><DrawingNumber>A/1</DrawingNumber>"
      "<RevisionNumber>N/A</RevisionNumber><SheetNumber></SheetNumber><Description></Description></Document>"
      "<Document><FileName>P2.PDF</FileName><DrawingNumber>2</DrawingNumber></Document>"
      "<Document><FileName>LOST.PDF</FileName><DrawingNumber>3</DrawingNumber></Document>"
      "</Documents></Form>");

  // LOST.PDF is not carried by the mail but still counts among the documents. NUMDOCS counts only
  // the two matched, and the single error row carries no counts, unlike the list's.
  EXPECT_EQ(out.documents.size(), 3u);
  EXPECT_EQ(atts[2].DWGNO, "SUB42-1-A-1");
  EXPECT_EQ(atts[2].REVD, "A");
  EXPECT_EQ(atts[2].SHEETNO, "01");        // present and empty
  // An empty Description becomes "Attachment" followed by the document's count.
  EXPECT_EQ(atts[2].TITLE, "Attachment 1");
  EXPECT_EQ(atts[3].SHEETNO, "");          // absent
  EXPECT_EQ(docs[3].DWGNO, "SUB42-2-2");
  EXPECT_EQ(sub.NUMDOCS, 2);
  ASSERT_EQ(f.services.rows.size(), 1u);
  EXPECT_EQ(f.services.rows[0].description, "The number of attachments is less then the attributed ones");
}

TEST(ListedRevision, NotApplicableIsToldBeforeCleaning) {
  // Blank, or N/A in any case and with spaces around it, gives "A". Anything else is upper-cased,
  // with "/" and ":" turned into "-".
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"", "A"}, {" n/a ", "A"}, {"N/A", "A"}, {"b", "B"}, {"1/2", "1-2"}, {"c:d", "C-D"}})
    EXPECT_EQ(listed_revision(in), out) << in;
}

}  // namespace
}  // namespace vexra::intake
