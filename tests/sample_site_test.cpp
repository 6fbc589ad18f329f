// The sample installation: seeded settings and sample mails of every kind make a run of the
// built binary file every e-submission and portal mail, keep the rest in the Inbox, and send
// the receipts. Also the pieces the mails are made of: padded PDFs and stored cabinets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "cab_writer.h"
#include "fixtures/esubmission_mail.h"
#include "fixtures/sample_imap_site.h"
#include "fixtures/sample_maildir_site.h"
#include "platform/archive/archive.h"
#include "platform/db/sql.h"
#include "platform/db/sqlite_connection.h"
#include "platform/mailbox/store.h"
#include "platform/sheet/package.h"
#include "sample.h"
#include "sample_pdf.h"
#include "site.h"
#include "site_db.h"
#include "support/mail_headers.h"
#include "support/pretty_xml.h"
#include "support/run_vexra.h"
#include "support/services.h"

namespace fs = std::filesystem;

namespace vexra {
namespace {

// Gathers the messages of one maildir folder, keyed by file name, from its cur and new subfolders
// only, so a message still in tmp is not counted. The std::map keeps names sorted, which lets two
// folders be compared whole or pair by pair.
std::map<std::string, std::string> maildir_files(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const char* sub : {"cur", "new"}) {
    // The error_code overload turns a missing subfolder into no entries instead of an exception,
    // so a folder the run never created, such as an unused ".Lodgeport Failure", reads as empty.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / sub, ec))
      out[e.path().filename().string()] = testing::read_file(e.path());
  }
  return out;
}

// Runs the built binary once over a freshly seeded maildir site and checks where each mail ended
// up, the stored files, the register rows and the receipts.
TEST(SampleSite, RunFilesEveryKindKeepsOtherMailAndSendsReceipts) {
  testing::TempDir dir;
  const fs::path mail = dir / "mail";
  auto site = testing::make_sample_maildir_site(dir.path());
  ASSERT_TRUE(site.ok()) << site.error().message;
  // Four e-submissions are asked for; the generator adds the portal, tracking and junk mails
  // itself, giving the seven counted below.
  auto made = tools::write_sample_mails(mail / "submissions", 4);
  ASSERT_TRUE(made.ok()) << made.error().message;
  // Four e-submissions (the second on a form file, the third with a cabinet drawing), one
  // portal mail, a tracking request and a junk mail.
  EXPECT_EQ(made->mails, 7);
  EXPECT_EQ(made->submissions, 4);
  EXPECT_EQ(made->form_files, 1);
  EXPECT_EQ(made->cabinets, 1);
  EXPECT_EQ(made->portal, 1);
  // One term per filed mail, the four e-submissions and the portal mail: 5 + 5 + 6 + 5 + 5 = 26
  // documents expected in the store and the register.
  EXPECT_EQ(made->documents, 5 + 5 + 6 + 5 + 5);

  // The two bracketed arguments start the run at the submissions check and end it automatically;
  // exit status 0 means the run finished without error.
  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"}), 0);

  // Five moved to the success folder: the four e-submissions and the portal mail.
  EXPECT_EQ(maildir_files(mail / "submissions" / ".Lodgeport Success").size(), 5u);
  EXPECT_TRUE(maildir_files(mail / "submissions" / ".Lodgeport Failure").empty());
  // The tracking request and the junk mail stay in the submissions folder itself.
  EXPECT_EQ(maildir_files(mail / "submissions").size(), 2u);
  std::size_t stored = 0;
  // Counts regular files at any depth under project P1, so 26 here also shows that every document
  // was filed under P1.
  for (const auto& e : fs::recursive_directory_iterator(dir / "store" / "P1")) stored += e.is_regular_file();
  EXPECT_EQ(stored, static_cast<std::size_t>(made->documents));
  auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
  ASSERT_TRUE(reg.ok());
  // The register holds one NEWMAIN row per stored document, so its row count must match
  // made->documents.
  auto rows = (*reg)->query("SELECT \"DWGNO\" FROM \"NEWMAIN\"");
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  EXPECT_EQ(rows->size(), static_cast<std::size_t>(made->documents));
  std::size_t portal_docs = 0;
  // The portal mail's documents are told apart by "PP" inside their drawing number, as in the
  // SUB1-PP-1001-… names checked in the portal test.
  for (const auto& r : *rows) portal_docs += r.find("DWGNO")->as_text().find("PP") != std::string::npos;
  EXPECT_EQ(portal_docs, 5u);
  auto sent = maildir_files(mail / "outbox");
  // One receipt for each of the five filed mails, and each must contain the word Receipt.
  ASSERT_EQ(sent.size(), 5u);
  for (const auto& [name, text] : sent) EXPECT_NE(text.find("Receipt"), std::string::npos) << name;
}

// A receipt's Message-ID holds its installation's own key: two installations made alike, with
// one sender, send the receipts of one Sub ID under two IDs; a receipt sent again (its row
// left as a run cut short while sending leaves it) keeps its ID, so the outbox keeps one copy.
TEST(SampleSite, ReceiptMessageIdsAreUniqueToTheirInstallation) {
  testing::TempDir dir;
  // Maps each outbox receipt's Subject to its Message-Id. Mails whose subject lacks " Receipt" are
  // skipped, and two receipts sharing a subject collapse into one entry, which is why the outbox
  // file count is checked on its own at the end.
  const auto receipts = [](const fs::path& root) {
    std::map<std::string, std::string> ids;  // subject -> Message-ID
    for (const auto& [name, text] : maildir_files(root / "mail" / "outbox")) {
      const std::string subject = testing::header_of(text, "Subject");
      if (subject.find(" Receipt") != std::string::npos) ids[subject] = testing::header_of(text, "Message-Id");
    }
    return ids;
  };
  // One map per installation, index 0 for site0 and 1 for site1.
  std::map<std::string, std::string> sent[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path root = dir / ("site" + std::to_string(i));
    ASSERT_TRUE(testing::make_sample_maildir_site(root).ok());
    // A count of 1 still yields one e-submission plus the portal mail, so two receipts are
    // expected per site.
    ASSERT_TRUE(tools::write_sample_mails(root / "mail" / "submissions", 1).ok());
    EXPECT_EQ(testing::run_vexra(root, {"[START=CHECKSUBS]", "[END=AUTO]"}), 0);
    sent[i] = receipts(root);
  }
  ASSERT_EQ(sent[0].size(), 2u) << "an e-submission and a portal mail";
  for (const auto& [subject, id] : sent[0]) {
    SCOPED_TRACE(subject);
    ASSERT_EQ(sent[1].count(subject), 1u);
    EXPECT_FALSE(id.empty());
    EXPECT_NE(sent[1][subject], id);
  }

  const fs::path root = dir / "site0";
  auto server_db = platform::db::open_sqlite(root / "data" / "Vexra.mdb");
  ASSERT_TRUE(server_db.ok());
  // Appends the NOT SENT note to every RECLOG row's comment, marking both receipts as cut short
  // mid-send. The second run then sends them again.
  auto cut = (*server_db)->execute(
      "UPDATE \"RECLOG\" SET \"SubRecComment\" = \"SubRecComment\" || ? ", {"\r\nNOT SENT: the run ended while it was being sent"});
  ASSERT_TRUE(cut.ok()) << cut.error().message;
  // execute returns the number of rows changed, so 2 confirms both receipts were marked.
  EXPECT_EQ(*cut, 2);
  (*server_db).reset();
  EXPECT_EQ(testing::run_vexra(root, {"[START=CHECKSUBS]", "[END=AUTO]"}), 0);
  // The resent receipts must carry exactly the subjects and Message-IDs of the first run.
  EXPECT_EQ(receipts(root), sent[0]) << "sent again under the same IDs";
  // Two files for two receipts: a resend that wrote a second copy would raise the count even
  // though the map above would hide it.
  EXPECT_EQ(maildir_files(root / "mail" / "outbox").size(), sent[0].size());
}

// The same site seeded on PostgreSQL, its mails read over IMAP and receipts sent by SMTP.
TEST(SampleSite, SeededOnPostgreSqlFilesMailsFromImap) {
  auto pg = testing::PgDatabase::create();
  auto imap = testing::make_imap_account();
  auto sink = testing::smtp_sink();
  // Each of the three services comes from the test environment; if any is missing the test is
  // skipped, not failed.
  if (!pg || !imap || !sink) GTEST_SKIP() << "PostgreSQL, IMAP or the SMTP sink not configured";
  testing::TempDir dir;
  tools::SiteOptions o;
  o.root = dir.path();
  auto made_site = testing::make_sample_imap_site(o, *pg, *imap, *sink);
  ASSERT_TRUE(made_site.ok()) << made_site.error().message;

  platform::mailbox::Account account{"Submissions", imap->url, imap->user, "", "", "", true};
  auto store = platform::mailbox::open_store(account);
  ASSERT_TRUE(store.ok());
  Status on = (*store)->logon(imap->password);
  // Up to five retries, 1.1 s apart, just over the server's one-second reread, so a freshly made
  // user has about 5.5 s to appear.
  for (int i = 0; i < 5 && !on.ok(); ++i) {  // dovecot rereads its users each second
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    on = (*store)->logon(imap->password);
  }
  ASSERT_TRUE(on.ok()) << on.error().message;
  tools::SampleMailOptions options;
  options.seed = 5;
  // Three e-submissions are generated with seed 5 and appended straight to INBOX through the
  // callback instead of being written as files.
  auto made = tools::make_sample_mails(3, options, [&](const std::string& raw) { return (*store)->append("INBOX", raw); });
  ASSERT_TRUE(made.ok()) << made.error().message;
  (*store)->logoff();

  EXPECT_EQ(testing::run_vexra(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"}), 0);

  // Returns the row count as text, or the error message, so a failure shows up in the EXPECT_EQ
  // diff instead of stopping the test. The physical table name comes from site_table_name for the
  // given database key.
  const auto count = [&](const std::string& key, const std::string& table) -> std::string {
    auto db = tools::open_site_db(o, key);
    if (!db) return db.error().message;
    auto rows = (*db)->query("SELECT COUNT(*) AS N FROM " +
                             platform::db::quote_ident(tools::site_table_name(o, key, table)));
    if (!rows) return rows.error().message;
    return rows->empty() ? "no row" : (*rows)[0].find("N")->as_text();
  };
  EXPECT_EQ(count("MAIN", "NEWMAIN"), std::to_string(made->documents));
  // Four receipt rows: the three e-submissions and the portal mail.
  EXPECT_EQ(count("VEXRA", "RECLOG"), "4");  // three e-submissions and the portal mail
  ASSERT_TRUE((*store)->logon(imap->password).ok());
  auto left = (*store)->inbox_snapshot();
  ASSERT_TRUE(left.ok());
  EXPECT_EQ(left->size(), 2u);  // the tracking request and the junk mail
  (*store)->logoff();
}

// A mail made from the README's description of the format alone ("Try it by hand": its
// example files word for word) is filed on the sample installation with its fields; the same
// mail whose detail file holds only the line of descriptions is filed without them, under the
// default project, and a status line names the file.
TEST(SampleSite, MailMadeAsTheReadmeDescribesIsFiledWithItsFields) {
  testing::TempDir dir;
  const fs::path mail = dir / "mail";
  ASSERT_TRUE(testing::make_sample_maildir_site(dir.path()).ok());
  // The header line that SUBFILEHASDESC makes the reader treat as descriptions, not values.
  const std::string descriptions = "Applicant name,Applicant email,Site address,Site postcode,BC reference\n";
  // The trailing comma leaves the BC reference empty.
  const std::string csv = descriptions + "Jo Bloggs,jo@example.org,1 High Street,AB1 2CD,\n";
  // One listed document: file PLAN1.PDF, number 101, sheet 01, revision A.
  const std::string inv = "File name,Document number,Sheet,Revision,Title\n"
                          "PLAN1.PDF,101,01,A,Ground floor plan\n";
  // Arguments are the title, the requested byte size and a third value that changes the content,
  // as the SamplePdf test shows.
  const std::string pdf = tools::sample_pdf("Ground floor plan", 2000, 1);
  testing::write_file(mail / "submissions" / "new" / "1.readme",
                      testing::esubmission_raw("{TEST0001} Extension at 1 High Street",
                                               {{"{TEST0001}.CSV", csv}, {"{TEST0001}.INV", inv}, {"PLAN1.PDF", pdf}}));
  // This mail's CSV holds only the descriptions line; it must still be filed, without fields, and
  // produce the status line checked below.
  testing::write_file(mail / "submissions" / "new" / "2.readme",
                      testing::esubmission_raw("{TEST0002} Extension at 2 High Street",
                                               {{"{TEST0002}.CSV", descriptions}, {"{TEST0002}.INV", inv},
                                                {"PLAN1.PDF", pdf}}));

  auto run = testing::run_vexra_captured(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Both README mails are filed.
  EXPECT_EQ(maildir_files(mail / "submissions" / ".Lodgeport Success").size(), 2u);
  EXPECT_TRUE(maildir_files(mail / "submissions" / ".Lodgeport Failure").empty());
  std::string daily;
  // The daily logs are the central folder's files whose names start with VEXRALOG; all of them are
  // joined so the status line can be searched wherever it landed.
  for (const auto& e : fs::directory_iterator(dir / "central")) {
    if (e.path().filename().string().rfind("VEXRALOG", 0) == 0) daily += testing::read_file(e.path());
  }
  EXPECT_NE(daily.find("CSV has no line of values below its first line, which SUBFILEHASDESC has read as descriptions"),
            std::string::npos)
      << daily;

  auto server_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(server_db.ok());
  // Only the first mail is checked field by field; the second is covered by the success count and
  // the log line.
  auto logged = (*server_db)->query("SELECT * FROM \"SUBMISSIONLOG\" WHERE \"LGPREF\" = '{TEST0001}'");
  ASSERT_TRUE(logged.ok()) << logged.error().message;
  ASSERT_EQ(logged->size(), 1u);
  const auto& row = (*logged)[0];
  const std::string sub = row.text("SubID");
  EXPECT_EQ(row.text("MailFrom"), "Jo Bloggs");
  EXPECT_NE(row.text("MailAddress").find("jo@example.org"), std::string::npos);
  // One document, the single PDF listed in the inventory.
  EXPECT_EQ(row.text("NUMDOCS"), "1");
  auto details = (*server_db)->query("SELECT * FROM \"SUBDETAILS\" WHERE \"SUBID\" = ?", {sub});
  ASSERT_TRUE(details.ok()) << details.error().message;
  ASSERT_EQ(details->size(), 1u);
  EXPECT_EQ((*details)[0].text("APPEMAIL"), "jo@example.org");
  EXPECT_EQ((*details)[0].text("LOC_ADD1"), "1 High Street");
  EXPECT_EQ((*details)[0].text("LOC_POSTCODE"), "AB1 2CD");

  auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
  ASSERT_TRUE(reg.ok());
  // The register number is SubID, "-1-", the document number, "/" and the revision: Sub ID "S"
  // gives "S-1-101/A".
  auto plan = (*reg)->query("SELECT * FROM \"NEWMAIN\" WHERE \"DWGNO\" = ?", {sub + "-1-101/A"});
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  ASSERT_EQ(plan->size(), 1u);
  EXPECT_EQ((*plan)[0].text("TITLE"), "Ground floor plan");
  // The stored name joins number, sheet and revision with underscores ("S-1-101_01_A.PDF"), and
  // the file must be byte-identical to the attachment.
  EXPECT_EQ(testing::read_file(dir / "store" / "P1" / (sub + "-1-101_01_A.PDF")), pdf);
  auto sent = maildir_files(mail / "outbox");
  ASSERT_EQ(sent.size(), 1u);
  // The single receipt goes to the applicant address taken from the CSV.
  EXPECT_NE(sent.begin()->second.find("jo@example.org"), std::string::npos);
}

// A form file written by a pretty printer goes through the sample's rule (a post code that
// starts with AB1 files under P1) as the same values in a plain file would: the line breaks
// and indentation around each value are no part of it, in the submission table, the log and
// the receipt alike.
TEST(SampleSite, PrettyPrintedFormFileGoesThroughTheRule) {
  testing::TempDir dir;
  const fs::path mail = dir / "mail";
  ASSERT_TRUE(testing::make_sample_maildir_site(dir.path()).ok());
  {
    auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
    ASSERT_TRUE(reg.ok());
    auto p2 = (*reg)->execute("INSERT INTO \"PROJECTBL\" (\"Project\", \"Path\", \"WORKFLOW\", \"ENABLED\") VALUES "
                              "('P2', ?, 'PLANWF', -1)",
                              {(dir / "store" / "P2").string()});
    ASSERT_TRUE(p2.ok()) << p2.error().message;
    auto server_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
    ASSERT_TRUE(server_db.ok());
    ASSERT_TRUE((*server_db)->execute("UPDATE \"GENERALSETTINGS\" SET \"DEFAULTPROJECT\" = 'P2'").ok());
  }
  // Puts a line break plus indentation on both sides of a value, the way a pretty printer lays out
  // a text element.
  const auto wrapped = [](const std::string& v) { return "\n          " + v + "\n        "; };
  const std::string form =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lg:HouseholderApplicationForm2 xmlns:lg=\"urn:x\">\n"
      "  <Details>\n    <ApplicantName>" + wrapped("Jo Bloggs") + "</ApplicantName>\n"
      "    <ApplicantEmail>" + wrapped("r1@rules.example") + "</ApplicantEmail>\n"
      "    <SiteAddress>" + wrapped("1 High Street") + "</SiteAddress>\n"
      "    <SitePostcode>" + wrapped("AB1 2CD") + "</SitePostcode>\n  </Details>\n"
      "  <Documents>\n    <Document>\n      <FileName>PLAN1.PDF</FileName>\n      <DrawingNumber>201</DrawingNumber>\n"
      "      <RevisionNumber>C</RevisionNumber>\n      <SheetNumber>01</SheetNumber>\n"
      "      <Description>Ground floor</Description>\n    </Document>\n  </Documents>\n"
      "</lg:HouseholderApplicationForm2>\n";
  // The mail carries only the form file and the plan, with no CSV or inventory.
  testing::write_file(mail / "submissions" / "new" / "1.pretty",
                      testing::esubmission_raw("{PRETTY1} Extension at 1 High Street",
                                               {{"{PRETTY1}.XML", form},
                                                {"PLAN1.PDF", tools::sample_pdf("Ground floor", 2000, 1)}}));

  auto run = testing::run_vexra_captured(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(maildir_files(mail / "submissions" / ".Lodgeport Success").size(), 1u);

  auto server_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(server_db.ok());
  auto logged = (*server_db)->query("SELECT * FROM \"SUBMISSIONLOG\" WHERE \"LGPREF\" = '{PRETTY1}'");
  ASSERT_TRUE(logged.ok() && logged->size() == 1u);
  const std::string sub = (*logged)[0].text("SubID");
  EXPECT_EQ((*logged)[0].text("MailFrom"), "Jo Bloggs");
  auto details = (*server_db)->query("SELECT * FROM \"SUBDETAILS\" WHERE \"SUBID\" = ?", {sub});
  ASSERT_TRUE(details.ok() && details->size() == 1u);
  EXPECT_EQ((*details)[0].text("APPNAME"), "Jo Bloggs");
  EXPECT_EQ((*details)[0].text("APPEMAIL"), "r1@rules.example");
  EXPECT_EQ((*details)[0].text("LOC_ADD1"), "1 High Street");
  EXPECT_EQ((*details)[0].text("LOC_POSTCODE"), "AB1 2CD");
  auto receipt = (*server_db)->query("SELECT * FROM \"RECLOG\" WHERE \"SUBID\" = ?", {sub});
  ASSERT_TRUE(receipt.ok() && receipt->size() == 1u);
  EXPECT_EQ((*receipt)[0].text("RecTo"), "Jo Bloggs");

  auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
  ASSERT_TRUE(reg.ok());
  // DVUSER1 holds the Sub ID, which finds every register row of this submission.
  auto filed = (*reg)->query("SELECT \"PROJECT\" FROM \"NEWMAIN\" WHERE \"DVUSER1\" = ?", {sub});
  ASSERT_TRUE(filed.ok()) << filed.error().message;
  // The form file is filed as a workbook alongside the plan, so two rows.
  ASSERT_EQ(filed->size(), 2u) << "the workbook and the plan";
  for (const auto& r : *filed) EXPECT_EQ(r.text("PROJECT"), "P1") << "the rule's project, not the default";
}

// The sample's attachment list with each item wrapped in white space: quoted ones holding
// blanks, tabs or a line break, unquoted ones between blanks and tabs.
std::string padded_list(const std::string& plain) {
  // Pairs of (before, after) padding, used in turn across every item of every record. The counter
  // k runs on across lines, so each record gets a different mix.
  const char* pads[][2] = {{" ", ""}, {"\t", "\t"}, {"", "\r\n"}, {" \t", " "}, {"\t", ""}};
  std::string out;
  std::size_t line_end = plain.find('\n');
  // The descriptions line, which ends with a bare '\n', is copied untouched; only the records
  // after it, each ending in "\r\n", are padded.
  out += plain.substr(0, line_end + 1);  // the line of descriptions
  int k = 0;
  for (std::size_t at = line_end + 1; at < plain.size();) {
    std::size_t end = plain.find("\r\n", at);
    std::string line = plain.substr(at, end - at);
    at = end + 2;
    std::size_t from = 0;
    // Walks the record's comma-separated items. first keeps a comma from being written before item
    // one, and k advances once per item.
    for (bool first = true; from != std::string::npos; first = false, ++k) {
      const std::size_t comma = line.find(',', from);
      const std::string item = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      const auto& pad = pads[k % 5];
      // Even k is quoted, and so is the "\r\n" pad (k % 5 == 2). For example k = 0 writes "\"
      // item\"", k = 1 writes "\titem\t" bare, k = 2 writes "\"item\r\n\"", and k = 3 writes "
      // \titem " bare.
      const bool quoted = k % 2 == 0 || pad[1][0] == '\r';  // a line end ends an unquoted item
      out += std::string(first ? "" : ",") + (quoted ? "\"" : "") + pad[0] + item + pad[1] + (quoted ? "\"" : "");
      // After the last item, comma is npos, which ends the loop.
      from = comma == std::string::npos ? comma : comma + 1;
    }
    out += "\r\n";
  }
  return out;
}

// The sample's form file as a pretty printer writes it, each document value on a line of its
// own or between tabs.
std::string padded_form(std::string form) {
  // k runs on across all five elements, so padding alternates between tabs and line breaks from
  // one value to the next.
  int k = 0;
  for (const char* element : {"FileName", "DrawingNumber", "RevisionNumber", "SheetNumber", "Description"}) {
    const std::string open = std::string("<") + element + ">", close = std::string("</") + element + ">";
    // Searching again from at + 1 finds the next occurrence, since the insertions come after the
    // opening tag.
    for (std::size_t at = form.find(open); at != std::string::npos; at = form.find(open, at + 1)) {
      const std::size_t value = at + open.size(), end = form.find(close, value);
      const bool lines = ++k % 2 == 0;
      // The closing side is padded first because inserting at value first would shift the text and
      // leave end pointing into the value. Odd k gets tabs, even k gets a line break and
      // indentation.
      form.insert(end, lines ? "\n        " : "\t");
      form.insert(value, lines ? "\n          " : "\t");
    }
  }
  return form;
}

// White space around a listed document's values is no part of them: a padded attachment list
// and a pretty-printed form file file the same documents, numbered and stored under the same
// names, as the plain ones.
TEST(SampleSite, PaddedDocumentValuesFileTheSameDocuments) {
  testing::TempDir dir;
  const fs::path mail = dir / "mail";
  ASSERT_TRUE(testing::make_sample_maildir_site(dir.path()).ok());
  // One mail per case; its tag makes each submission findable by LGPREF afterwards.
  struct Case {
    const char* name;
    int sample;  // 1: detail file and attachment list; 2: form file
    std::string tag;
    std::function<std::string(const std::string&)> made;  // from the sample's own list or form file
  };
  const auto same = [](const std::string& text) { return text; };
  const std::vector<Case> cases{
      {"plain list", 1, "{LIST0001}", same},
      {"padded list", 1, "{LIST0002}", padded_list},
      // An Enter typed after the last record.
      {"list ending with a blank line", 1, "{LIST0003}", [](const std::string& t) { return t + "\r\n"; }},
      {"list ending with a line of white space", 1, "{LIST0004}", [](const std::string& t) { return t + "  \t\r\n"; }},
      {"plain form file", 2, "{FORM0001}", same},
      {"pretty-printed form file", 2, "{FORM0002}", padded_form}};
  int n = 0;
  for (const auto& c : cases) {
    // Builds the sample's own attachments for sample 1 or 2 with default options.
    auto parts = tools::sample_submission_parts(c.sample, {});
    ASSERT_TRUE(parts.ok());
    std::vector<testing::MailPart> attached;
    for (auto& p : *parts) {
      const std::string sample_tag = tools::sample_tag(c.sample);
      // Parts named with the sample's tag, the detail, list and form files, are renamed to the
      // case tag. Only the .INV or .XML contents go through the case's transform.
      if (p.name.rfind(sample_tag, 0) == 0) {
        const std::string ext = p.name.substr(sample_tag.size());
        if (ext == ".INV" || ext == ".XML") p.data = c.made(p.data);
        p.name = c.tag + ext;
      }
      attached.push_back({p.name, p.data});
    }
    testing::write_file(mail / "submissions" / "new" / (std::to_string(++n) + ".padded"),
                        testing::esubmission_raw(c.tag + " Extension at 1 High Street", attached));
  }

  auto run = testing::run_vexra_captured(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"});
  EXPECT_EQ(run.status, 0) << run.err;
  // All six mails must be filed, whatever their padding.
  EXPECT_EQ(maildir_files(mail / "submissions" / ".Lodgeport Success").size(), cases.size());
  EXPECT_TRUE(maildir_files(mail / "submissions" / ".Lodgeport Failure").empty());

  auto server_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
  ASSERT_TRUE(server_db.ok());
  auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
  ASSERT_TRUE(reg.ok());
  // Per case its documents, the Sub ID written as "SUB": number, storage name, sheet, revision
  // and title; each stored file is there.
  std::vector<std::vector<std::string>> filed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto logged = (*server_db)->query("SELECT \"SubID\", \"NUMDOCS\" FROM \"SUBMISSIONLOG\" WHERE \"LGPREF\" = ?", {c.tag});
    ASSERT_TRUE(logged.ok() && logged->size() == 1u);
    const std::string sub = (*logged)[0].text("SubID");
    // Every case lists four documents, and the workbook makes the five register rows checked
    // below.
    EXPECT_EQ((*logged)[0].text("NUMDOCS"), "4");
    auto errors = (*server_db)->query("SELECT * FROM \"ERRORLOG\" WHERE \"SUBID\" = ?", {sub});
    ASSERT_TRUE(errors.ok()) << errors.error().message;
    // Any ERRORLOG row for this submission is reported as a failure with its type and text.
    for (const auto& e : *errors) ADD_FAILURE() << e.text("ERRORTYPE") << ": " << e.text("ERRORDESCRIPTION");
    auto docs = (*reg)->query(
        "SELECT * FROM \"NEWMAIN\" WHERE \"DVUSER1\" = ? ORDER BY \"DWGNO\"", {sub});
    ASSERT_TRUE(docs.ok()) << docs.error().message;
    std::vector<std::string> mine;
    for (const auto& d : *docs) {
      // The stored file name is DRGNO followed by EXT, and it must exist under P1.
      const std::string stored = d.text("DRGNO") + d.text("EXT");
      EXPECT_TRUE(fs::is_regular_file(dir / "store" / "P1" / stored)) << stored;
      std::string row = d.text("DWGNO") + " | " + stored + " | " + d.text("SHEETNO") + " | " +
                        d.text("REVDESCRIPTION") + " | " + d.text("TITLE");
      // Each occurrence of this case's Sub ID becomes "SUB", so rows from different submissions
      // compare equal.
      for (std::size_t at; (at = row.find(sub)) != std::string::npos;) row.replace(at, sub.size(), "SUB");
      mine.push_back(row);
    }
    filed.push_back(mine);
  }
  // Cases 0 to 3 use sample 1 and cases 4 and 5 use sample 2, so each padded form is compared with
  // its own plain case.
  ASSERT_EQ(filed.size(), 6u);
  EXPECT_EQ(filed[0].size(), 5u) << "the workbook and four drawings";
  for (int i : {1, 2, 3}) EXPECT_EQ(filed[i], filed[0]) << cases[i].name;
  EXPECT_EQ(filed[5], filed[4]);
  // Checks one known row of the pretty-printed form file, the plan 101, sheet 01, revision A.
  EXPECT_NE(std::find(filed[5].begin(), filed[5].end(), "SUB-1-101/A | SUB-1-101_01_A.PDF | 01 | A | Ground floor"),
            filed[5].end());
}

// White space around the portal file's values is no part of them: the sample's portal file,
// plain and pretty-printed, files the same documents under the same names, with the same
// reference, details and receipt.
TEST(SampleSite, PrettyPrintedPortalFileFilesTheSameDocuments) {
  // Everything one run leaves that the two runs are compared on; a failed step leaves its field
  // empty and the later asserts report it.
  struct Filed {
    std::string ppref;
    std::vector<std::map<std::string, std::string>> documents;  // the register's rows, by DWGNO
    std::map<std::string, std::string> details;
    std::string workbook;               // its sheets' parts
    std::vector<std::string> receipts;  // subject and addressee of each mail sent, then the receipt's row
    std::vector<std::string> errors;  // ERRORLOG's types and descriptions
  };
  // Each call seeds its own temporary site, so the plain and pretty runs share no state.
  const auto run_one = [](bool pretty) {
    Filed out;
    testing::TempDir dir;
    const fs::path mail = dir / "mail";
    EXPECT_TRUE(testing::make_sample_maildir_site(dir.path()).ok());
    {
      // The details take the applicant's values from the portal file.
      auto server_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
      EXPECT_TRUE(server_db.ok());
      // Re-points the SUBMAP rows whose FIELDNAME is a portal field name at the APP_ columns.
      for (const auto& [from, to] : {std::pair{"ApplicantName", "APP_SURNAME"}, {"ApplicantEmail", "APP_EMAIL"},
                                     {"SiteAddress", "APP_ADD1"}, {"SitePostcode", "APP_POSTCODE"}})
        EXPECT_TRUE((*server_db)->execute("UPDATE \"SUBMAP\" SET \"FIELDNAME\" = ? WHERE \"FIELDNAME\" = ?", {to, from}).ok());
    }
    std::vector<testing::MailPart> attached;
    for (const auto& p : tools::sample_portal_parts(1, {}))
      attached.push_back({p.name, pretty && p.name == "PLANNING.XML" ? testing::pretty_printed(p.data) : p.data});
    testing::write_file(mail / "submissions" / "new" / "1.portal",
                        testing::esubmission_raw(tools::sample_portal_tag(1) + " Planning application", attached));
    const auto run = testing::run_vexra_captured(dir.path(), {"[START=CHECKSUBS]", "[END=AUTO]"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(maildir_files(mail / "submissions" / ".Lodgeport Success").size(), 1u) << run.err;

    auto server_db = platform::db::open_sqlite(dir / "data" / "Vexra.mdb");
    auto reg = platform::db::open_sqlite(dir / "data" / "KRVDB.MDB");
    // An early return leaves out partly empty, which the size checks after both runs catch.
    if (!server_db.ok() || !reg.ok()) return out;
    auto logged = (*server_db)->query("SELECT \"SubID\", \"PPREF\" FROM \"SUBMISSIONLOG\"");
    if (!logged.ok() || logged->size() != 1u) return out;
    const std::string sub = (*logged)[0].text("SubID");
    out.ppref = (*logged)[0].text("PPREF");
    const auto as_map = [&](const platform::db::Row& r) {
      std::map<std::string, std::string> m;
      for (std::size_t i = 0; i < r.size(); ++i) {
        std::string v = r.at(i).as_text();
        // Values that start with this run's temporary path get "{site}" in its place, since the
        // two runs live in different directories.
        if (v.rfind(dir.path().string(), 0) == 0) v = "{site}" + v.substr(dir.path().string().size());
        m[r.names()[i]] = v;
      }
      return m;
    };
    auto docs = (*reg)->query("SELECT * FROM \"NEWMAIN\" WHERE \"DVUSER1\" = ? ORDER BY \"DWGNO\"", {sub});
    if (docs.ok()) {
      for (const auto& d : *docs) {
        auto row = as_map(d);
        const fs::path stored = dir / "store" / "P1" / (row["DRGNO"] + row["EXT"]);
        EXPECT_TRUE(fs::is_regular_file(stored)) << row["DRGNO"];
        // For the workbook, the shared strings and the first two sheets are recorded, with
        // "(none)" for a missing part, so cell contents are compared too.
        if (row["EXT"] == ".xlsx") {
          auto book = platform::sheet::Package::open(stored);
          EXPECT_TRUE(book.ok()) << stored;
          for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"})
            if (book.ok()) out.workbook += std::string(part) + ":" + book->read(part).value_or("(none)") + "\n";
        }
        out.documents.push_back(row);
      }
    }
    auto details = (*server_db)->query("SELECT * FROM \"SUBDETAILS\" WHERE \"SUBID\" = ?", {sub});
    if (details.ok() && details->size() == 1u) out.details = as_map((*details)[0]);
    for (const auto& [name, text] : maildir_files(mail / "outbox"))
      out.receipts.push_back(testing::header_of(text, "Subject") + " | " + testing::header_of(text, "To"));
    auto receipt = (*server_db)->query("SELECT * FROM \"RECLOG\" WHERE \"SUBID\" = ?", {sub});
    if (receipt.ok() && receipt->size() == 1u)
      out.receipts.push_back((*receipt)[0].text("RecTo") + " | " + (*receipt)[0].text("RecEmail") + " | " +
                             (*receipt)[0].text("RecSubject"));
    auto errors = (*server_db)->query("SELECT * FROM \"ERRORLOG\" ORDER BY \"ERRORID\"");
    if (errors.ok())
      for (const auto& e : *errors) out.errors.push_back(e.text("ERRORTYPE") + ": " + e.text("ERRORDESCRIPTION"));
    return out;
  };
  // The plain run comes first; every pretty field is then checked against it.
  const Filed plain = run_one(false), pretty = run_one(true);
  EXPECT_EQ(plain.ppref, "PP/1001");
  ASSERT_EQ(plain.documents.size(), 5u) << "the workbook and the four documents of the cabinet";
  bool site_plan = false;
  // The site plan's stored name joins the Sub ID, the PP reference with its slash turned into a
  // dash, then number, sheet and revision.
  for (const auto& d : plain.documents) site_plan |= d.at("DRGNO") + d.at("EXT") == "SUB1-PP-1001-1-101_01_A.PDF";
  EXPECT_TRUE(site_plan);
  // Two entries: one outbox mail, then the RECLOG row.
  ASSERT_EQ(plain.receipts.size(), 2u);
  EXPECT_NE(plain.receipts[0].find("PP/1001 Receipt"), std::string::npos) << plain.receipts[0];
  EXPECT_EQ(plain.details.at("LOC_POSTCODE"), "LP1 4QT");
  EXPECT_NE(plain.details.at("APPEMAIL").find("@example.org"), std::string::npos);

  EXPECT_EQ(pretty.ppref, plain.ppref);
  ASSERT_EQ(pretty.documents.size(), plain.documents.size());
  for (std::size_t i = 0; i < plain.documents.size(); ++i) EXPECT_EQ(pretty.documents[i], plain.documents[i]) << i;
  EXPECT_EQ(pretty.details, plain.details);
  EXPECT_EQ(pretty.workbook, plain.workbook);
  EXPECT_EQ(pretty.receipts, plain.receipts);
  EXPECT_EQ(pretty.errors, plain.errors);
}

TEST(SampleMails, SameSeedGivesSameMailsAndOnlySubmissionsWithoutAllKinds) {
  testing::TempDir dir;
  // Each maildir gets new and tmp; maildir_files reads only new and cur.
  for (const char* box : {"a", "b", "c", "d"})
    for (const char* sub : {"new", "tmp"}) fs::create_directories(dir / box / sub);
  tools::SampleMailOptions seven;
  seven.seed = 7;
  ASSERT_TRUE(tools::write_sample_mails(dir / "a", 3, seven).ok());
  ASSERT_TRUE(tools::write_sample_mails(dir / "b", 3, seven).ok());
  tools::SampleMailOptions eight;
  eight.seed = 8;
  ASSERT_TRUE(tools::write_sample_mails(dir / "c", 3, eight).ok());
  auto a = maildir_files(dir / "a");
  // Three e-submissions plus the portal, tracking and junk mails give 6 files.
  EXPECT_EQ(a.size(), 6u);
  EXPECT_EQ(a, maildir_files(dir / "b"));
  std::size_t same = 0;
  auto c = maildir_files(dir / "c");
  // Compares the seed 7 and seed 8 mails pair by pair in sorted name order; at least one pair must
  // differ.
  for (auto ia = a.begin(), ic = c.begin(); ia != a.end() && ic != c.end(); ++ia, ++ic) same += ia->second == ic->second;
  EXPECT_LT(same, a.size());

  tools::SampleMailOptions bench;
  bench.all_kinds = false;
  bench.pdf_bytes = 100 * 1024;
  auto made = tools::write_sample_mails(dir / "d", 5, bench);
  ASSERT_TRUE(made.ok()) << made.error().message;
  // With all_kinds off, five e-submissions plus the tracking and junk mails make 7, with no form
  // file, cabinet or portal mail.
  EXPECT_EQ(made->mails, 7);
  EXPECT_EQ(made->form_files + made->cabinets + made->portal, 0);
  auto parts = tools::sample_submission_parts(3, bench);
  ASSERT_TRUE(parts.ok());
  std::vector<std::string> names;
  for (const auto& p : *parts) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"{DEMO0003}.CSV", "{DEMO0003}.INV", "PLAN1.PDF", "plan2.pdf",
                                             "PLAN3.PDF", "DRAWING1.ZIP"}));
  // Parts 2 to 4 are the three PDFs, each exactly pdf_bytes long (102400).
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ((*parts)[i].data.size(), bench.pdf_bytes) << names[i];
}

// Seeding and mail writing must both fail on a missing root, and neither may create it.
TEST(SampleSite, MissingInstallationOrMaildirIsAnError) {
  testing::TempDir dir;
  tools::SiteOptions o;
  o.root = dir / "nothing";
  EXPECT_FALSE(tools::seed_sample_settings(o).ok());
  EXPECT_FALSE(tools::write_sample_mails(dir / "nothing", 1).ok());
  EXPECT_FALSE(fs::exists(dir / "nothing"));
}

// Every xref entry must point at its object, or readers fall back to repairing the file.
TEST(SamplePdf, ExactSizeAndXrefPointsAtEachObject) {
  // Covers an empty request, 700, 1001 and 100 KiB.
  for (std::size_t size : {std::size_t{0}, std::size_t{700}, std::size_t{1001}, std::size_t{100 * 1024}}) {
    const std::string pdf = tools::sample_pdf("Plan (rev A) \\ 1", size, 3);
    SCOPED_TRACE(size);
    // Exact size is only required above 700; 0 and 700 are checked for structure alone.
    if (size > 700) {
      EXPECT_EQ(pdf.size(), size);
    }
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
    const auto startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    // The offset follows "startxref\n", whose 10 characters are skipped.
    const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    // After "xref", the count line and the free entry: fixed 20-byte entries.
    std::size_t at = pdf.find("65535 f \n", xref) + 9;
    int object = 0;
    // Each entry is a 10-digit offset followed by " 00000 n \n", 20 bytes in all; the loop stops
    // at the first line that breaks that shape.
    for (; pdf.compare(at + 10, 10, " 00000 n \n") == 0; at += 20) {
      const std::string head = std::to_string(++object) + " 0 obj\n";
      // The offset must land exactly on "N 0 obj\n" for object N, counting from 1.
      EXPECT_EQ(pdf.compare(std::stoul(pdf.substr(at, 10)), head.size(), head), 0) << "object " << object;
    }
    EXPECT_EQ(object, 5);
    const auto length_at = pdf.find("/Length ");
    // The stream body starts after "stream\n" and must run exactly /Length bytes before
    // "\nendstream".
    const std::size_t length = std::stoul(pdf.substr(length_at + 8));
    const auto stream = pdf.find("stream\n", length_at) + 7;
    EXPECT_EQ(pdf.compare(stream + length, 10, "\nendstream"), 0);
  }
  // The third argument alone must change the output at the same size.
  EXPECT_NE(tools::sample_pdf("x", 4096, 1), tools::sample_pdf("x", 4096, 2));
}

// command -v exits 0 only when the shell finds the tool; all output is discarded.
bool have_tool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Members spanning several 32 KiB blocks, an empty one, and one cut across a block edge.
TEST(StoredCab, OurExtractorAndCabextractReadItBack) {
  testing::TempDir dir;
  // 70000 bytes fill two 32768-byte blocks and 4464 bytes of a third. The empty member adds
  // nothing, so the 32763-byte member runs from 4464 to 37227 and crosses the block edge at 32768.
  std::vector<tools::CabMember> members{{"first.pdf", tools::sample_pdf("first", 70000, 1)},
                                        {"EMPTY.TXT", ""},
                                        {"second.pdf", tools::sample_pdf("second", 32768 - 5, 2)},
                                        {"third.txt", "small"}};
  testing::write_file(dir / "x.cab", tools::make_stored_cab(members));
  // Building the same members again must give the same bytes.
  EXPECT_EQ(tools::make_stored_cab(members), testing::read_file(dir / "x.cab"));

  auto files = platform::archive::extract(dir / "x.cab", dir / "out");
  ASSERT_TRUE(files.ok()) << files.error().message;
  // extract returns the members in cabinet order, with their stored names.
  ASSERT_EQ(files->size(), members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ((*files)[i].stored_name, members[i].name);
    EXPECT_EQ(testing::read_file((*files)[i].path), members[i].data) << members[i].name;
  }
  // cabextract checks every block's checksum.
  if (!have_tool("cabextract")) GTEST_SKIP() << "cabextract not installed";
  // -t tests the archive without writing files, and fails on a bad checksum.
  EXPECT_EQ(std::system(("cabextract -q -t " + (dir / "x.cab").string() + " >/dev/null 2>&1").c_str()), 0);
  // A real extraction into cx; first.pdf, the member spanning three blocks, is compared.
  EXPECT_EQ(std::system(("cabextract -q -d " + (dir / "cx").string() + " " + (dir / "x.cab").string()).c_str()), 0);
  EXPECT_EQ(testing::read_file(dir / "cx" / "first.pdf"), members[0].data);
}

}  // namespace
}  // namespace vexra
