/*
 * Tests Message parsing, Attachment saving, safe_file_name and html_to_text through their public
 * calls. kSubmission is a mail with a multipart/alternative body, attachments named through
 * several header encodings and an attached message. ScratchDir gives each test a temporary folder
 * that is removed afterwards, while nested_mail and uuencoded_mail build mails of a chosen shape.
 * The tests compare parse with parse_file, check the error codes for malformed, too deeply nested
 * and missing input, and check that saving keeps files inside the folder and leaves no partial or
 * temporary file.
 */
#include "platform/mailbox/message.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/mailbox/html_text.h"
#include "platform/mailbox/names.h"

namespace fs = std::filesystem;

namespace vexra::platform::mailbox {
namespace {

// Reads the whole file in binary mode, so CRLF and NUL bytes compare byte for byte.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// mkdtemp creates a fresh directory from the template, and the destructor removes it with
// everything saved into it.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string t = (fs::temp_directory_path() / "vexra-msg-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of t in place.
    path = mkdtemp(t.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
};

// An e-submission as portals send it: text body, detail files as named text parts (one
// name in RFC 2231, one in RFC 2047), an HTML alternative and a forwarded mail inside.
const char* kSubmission =
    "From: =?utf-8?q?Zo=C3=AB_Agent?= <zoe@agents.example>\r\n"
    "To: Intake <intake@council.example>, second@council.example\r\n"
    "Cc: \"Copy, Person\" <copy@council.example>\r\n"
    "Subject: =?utf-8?b?e0FCMTJ9IFBsYW5zIGZvciBTdC4gRsOpbGl4?=\r\n"
    "Date: Tue, 05 Mar 2024 10:11:12 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Please find our plans, caf=E9 site.\r\n"
    "--alt\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<p>Please find our plans</p>\r\n"
    "--alt--\r\n"
    "--outer\r\n"
    "Content-Type: text/plain; name=\"{ab12}.csv\"\r\n"
    "Content-Disposition: attachment; filename=\"{ab12}.csv\"\r\n"
    "\r\n"
    "REF,NAME\r\n"
    "--outer\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename*=UTF-8''Pl%C3%A4ne%20Erdgeschoss.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--outer\r\n"
    "Content-Type: application/octet-stream; name=\"=?utf-8?q?D=C3=A9tail.inv?=\"\r\n"
    "\r\n"
    "INV\r\n"
    "--outer\r\n"
    "Content-Type: message/rfc822\r\n"
    "\r\n"
    "From: someone@else.example\r\n"
    "Subject: Earlier mail\r\n"
    "\r\n"
    "Inner body\r\n"
    "--outer--\r\n";

// Checks every field the intake reads. The plain part is quoted-printable in a Latin-1 charset,
// and text() must return it converted to UTF-8.
TEST(MessageParse, ReadsWhatTheIntakeNeeds) {
  auto m = Message::parse(kSubmission);
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->subject(), "{AB12} Plans for St. F\xC3\xA9lix");
  EXPECT_EQ(m->sender(), (Address{"Zo\xC3\xAB Agent", "zoe@agents.example"}));
  ASSERT_EQ(m->to().size(), 2u);
  EXPECT_EQ(m->to()[1].address, "second@council.example");
  ASSERT_EQ(m->cc().size(), 1u);
  EXPECT_EQ(m->cc()[0].name, "Copy, Person");
  EXPECT_EQ(m->text(), "Please find our plans, caf\xC3\xA9 site.");
  EXPECT_NE(m->html().find("<p>"), std::string::npos);
  // The Date header expressed as seconds since the epoch.
  EXPECT_EQ(Clock::to_time_t(m->received()), 1709633472);

  // The plain and HTML alternatives are bodies. The csv, the pdf, the part named only in its
  // content type and the message part make four attachments.
  ASSERT_EQ(m->attachments().size(), 4u);
  const auto& a = m->attachments();
  // Named by the disposition's filename parameter.
  EXPECT_EQ(a[0].name(), "{ab12}.csv");
  EXPECT_EQ(a[0].content_type(), "text/plain");
  EXPECT_EQ(*a[0].data(), "REF,NAME");
  // Named through RFC 2231 percent-encoding.
  EXPECT_EQ(a[1].name(), "Pl\xC3\xA4ne Erdgeschoss.pdf");
  EXPECT_EQ(*a[1].data(), "%PDF-1.4\n");
  // Named only through an RFC 2047 encoded content-type name, with no disposition; having a name
  // still makes it an attachment.
  EXPECT_EQ(a[2].name(), "D\xC3\xA9tail.inv");
  EXPECT_TRUE(a[3].is_message());
  // The attached message takes its inner subject as its name, plus ".eml".
  EXPECT_EQ(a[3].name(), "Earlier mail.eml");
  EXPECT_NE(a[3].data()->find("Inner body"), std::string::npos);
  // raw() returns the exact bytes received, CRLF line ends included.
  EXPECT_EQ(m->raw(), kSubmission);
}

// Read from its file the mail is the same as parsed from its bytes, whatever the file's size
// against the read buffer; a missing file is not_found.
TEST(MessageParse, FromAFileReadsTheSameAsFromItsBytes) {
  ScratchDir dir;
  std::string big = kSubmission;
  // Pads the multipart preamble, just after the outer headers, with 200000 bytes. The file becomes
  // far larger than one read, while every part stays the same.
  big.insert(big.find("\r\n\r\n") + 4, std::string(200000, 'x') + "\r\n");
  for (const std::string& raw : {std::string(kSubmission), big}) {
    const fs::path file = dir.path / "mail";
    std::ofstream(file, std::ios::binary) << raw;
    auto from_file = Message::parse_file(file);
    auto from_bytes = Message::parse(raw);
    ASSERT_TRUE(from_file.ok()) << from_file.error().message;
    ASSERT_TRUE(from_bytes.ok());
    EXPECT_EQ(from_file->raw(), raw);
    EXPECT_EQ(from_file->subject(), from_bytes->subject());
    EXPECT_EQ(from_file->text(), from_bytes->text());
    ASSERT_EQ(from_file->attachments().size(), from_bytes->attachments().size());
    // The decoded content of every attachment must match between the file-backed and the
    // memory-backed parse.
    for (std::size_t i = 0; i < from_file->attachments().size(); ++i)
      EXPECT_EQ(*from_file->attachments()[i].data(), *from_bytes->attachments()[i].data());
  }
  // A missing file must give Errc::not_found, not Errc::io.
  auto missing = Message::parse_file(dir.path / "gone");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::not_found);
}

// The HTML-only body is expected with its style block dropped, its entities decoded and its
// paragraphs split by a blank line.
TEST(MessageParse, HtmlOnlyMailGivesTextAndNoAttachments) {
  auto m = Message::parse(
      "From: a@b.example\nSubject: {T1}\nContent-Type: text/html; charset=utf-8\n\n"
      "<html><head><style>p{color:red}</style></head><body><p>Where is&nbsp;my "
      "<b>application</b>?</p><p>Ref&#58; 12 &amp; 13</p></body></html>\n");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->text(), "Where is my application?\n\nRef: 12 & 13");
  // The nameless HTML body counts as a body, not an attachment.
  EXPECT_TRUE(m->attachments().empty());
}

// A part marked as attachment but carrying no name gets "attachment1". Its base64 content must
// decode to 22 bytes.
TEST(MessageParse, MailWithoutAnyTextPartHasEmptyTextAndKeepsItsAttachment) {
  auto m = Message::parse(
      "From: a@b.example\nSubject: {X9}\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: application/zip\nContent-Disposition: attachment\n"
      "Content-Transfer-Encoding: base64\n\nUEsFBgAAAAAAAAAAAAAAAAAAAAAAAA==\n--b--\n");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->text(), "");
  ASSERT_EQ(m->attachments().size(), 1u);
  EXPECT_EQ(m->attachments()[0].name(), "attachment1");  // nameless but marked attachment
  EXPECT_EQ(m->attachments()[0].data()->size(), 22u);
}

// Each case must either parse or fail with Errc::parse. For cases that parse, data() is called on
// every attachment only to show that decoding broken content returns instead of crashing.
TEST(MessageParse, MalformedMailIsAnErrorOrReadsWhatItCanWithoutCrashing) {
  struct Case {
    const char* name;
    std::string raw;
    bool parses;
  };
  // Only the empty, header-less and binary inputs are expected to fail; the others are read as far
  // as they go.
  const Case cases[] = {
      {"empty", "", false},
      {"no header", "\n\njust a body\n", false},
      {"binary", std::string("\x00\x01\x02\xff\xfe", 5), false},
      {"multipart without boundary",
       "Subject: s\nContent-Type: multipart/mixed\n\n--x\nContent-Type: text/plain\n\nhi\n", true},
      {"unterminated multipart",
       "Subject: s\nContent-Type: multipart/mixed; boundary=q\n\n--q\n"
       "Content-Disposition: attachment; filename=a.bin\n\nabc",
       true},
      {"broken base64",
       "Subject: s\nContent-Type: application/pdf; name=x.pdf\n"
       "Content-Transfer-Encoding: base64\n\n!!!***@@@\n",
       true},
      {"garbage headers", "Subject: =?bogus?x?zz?=\nFrom: <<<>>>\nDate: not a date\n\nbody\n", true},
  };
  for (const auto& c : cases) {
    auto m = Message::parse(c.raw);
    EXPECT_EQ(m.ok(), c.parses) << c.name;
    if (!m.ok()) {
      EXPECT_EQ(m.error().code, Errc::parse) << c.name;
      continue;
    }
    for (const auto& a : m->attachments()) (void)a.data();
  }
}

// The first case is an ordinary Date and must give its epoch seconds. The other three lie outside
// what Clock can hold and must leave received() at the epoch, 0.
TEST(MessageParse, DateTheClockCannotHoldCountsAsNoDate) {
  struct Case {
    const char* date;
    std::int64_t unix_seconds;  // of received()
  };
  for (const Case& c : {Case{"Tue, 05 Mar 2024 10:11:12 +0000", 1709633472},
                        Case{"Tue, 05 Mar 2824 10:00:00 +0000", 0},  // past 2262
                        Case{"Wed, 01 Jan 1500 00:00:00 +0000", 0},  // before 1677
                        Case{"Fri, 31 Dec 9999 23:59:59 -1200", 0}}) {
    // Only the Date changes between cases; each mail has a From, the Date and a one-line body.
    auto m = Message::parse(std::string("From: a@example.org\r\nDate: ") + c.date + "\r\n\r\nbody\r\n");
    ASSERT_TRUE(m.ok()) << c.date;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(m->received().time_since_epoch()).count(),
              c.unix_seconds)
        << c.date;
  }
}

// A sender without a readable address keeps a name to fall back on; a Sender header stands in
// only when it has an address.
TEST(MessageParse, SenderWithoutAddressKeepsItsName) {
  // The rows cover empty angle brackets, a quoted name, bare words and an encoded name, each
  // keeping its name with no address. A Sender with an address replaces the whole sender; a Sender
  // without one is ignored; with no From at all, both fields are empty.
  struct Case {
    const char* headers;
    Address sender;
  } cases[] = {
      {"From: Jo Bloggs <jo@example.org>\r\n", {"Jo Bloggs", "jo@example.org"}},
      {"From: Jo Bloggs <>\r\n", {"Jo Bloggs", ""}},
      {"From: \"Bloggs, Jo\"\r\n", {"Bloggs, Jo", ""}},
      {"From: Jo Bloggs\r\n", {"Jo Bloggs", ""}},
      {"From: =?utf-8?q?J=C3=B6_Bloggs?= <>\r\n", {"J\xC3\xB6 Bloggs", ""}},
      {"From: Jo Bloggs <>\r\nSender: desk@example.org\r\n", {"", "desk@example.org"}},
      {"From: Jo Bloggs <>\r\nSender: Desk <>\r\n", {"Jo Bloggs", ""}},
      {"To: a@example.org\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    auto m = Message::parse(std::string(c.headers) + "Subject: x\r\n\r\nbody\r\n");
    ASSERT_TRUE(m.ok()) << c.headers;
    EXPECT_EQ(m->sender(), c.sender) << c.headers;
  }
}

// Builds `levels` multipart containers, each opened by one boundary line and never closed, with a
// named text leaf at the bottom at depth `levels`.
std::string nested_mail(int levels) {
  std::string raw = "Subject: deep\n";
  for (int i = 0; i < levels; ++i) {
    raw += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" +
           std::to_string(i) + "\n";
  }
  return raw + "Content-Type: text/plain; name=a.txt\n\nbottom\n";
}

TEST(MessageParse, NestingBeyondTheLimitIsRefusedNotReadInPart) {
  // Exactly at the limit the mail parses, and its named leaf is the one attachment.
  auto at_limit = Message::parse(nested_mail(kMaxMimeDepth));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().message;
  EXPECT_EQ(at_limit->attachments().size(), 1u);
  for (int levels : {kMaxMimeDepth + 1, 5000}) {  // 5000 would exhaust the stack if followed
    auto m = Message::parse(nested_mail(levels));
    ASSERT_FALSE(m.ok()) << levels;
    EXPECT_EQ(m.error().code, Errc::refused);
    // The message must carry the limit's value, 40, as a number.
    EXPECT_NE(m.error().message.find("nest deeper than 40 levels"), std::string::npos) << m.error().message;
  }
}

// CR, LF, tab, BEL and the C1 control must all leave the names. A name made only of control
// characters falls back to "attachment3" by its position. A control character in an inner subject
// leaves the .eml name as well.
TEST(MessageParse, ControlCharactersLeaveAttachmentNames) {
  auto m = Message::parse(
      "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Disposition: attachment; filename=\"=?utf-8?q?PLAN=0D=0A1.PDF?=\"\n\nA\n"
      "--b\nContent-Disposition: attachment; filename*=utf-8''DRG%0A%092%C2%85.PDF\n\nB\n"
      "--b\nContent-Disposition: attachment; filename=\"=?utf-8?q?=0A=07?=\"\n\nC\n"
      "--b\nContent-Type: message/rfc822\n\nSubject: =?utf-8?q?Old=0Amail?=\n\nbody\n--b--\n");
  ASSERT_TRUE(m.ok()) << m.error().message;
  ASSERT_EQ(m->attachments().size(), 4u);
  EXPECT_EQ(m->attachments()[0].name(), "PLAN1.PDF");
  EXPECT_EQ(m->attachments()[1].name(), "DRG2.PDF");
  EXPECT_EQ(m->attachments()[2].name(), "attachment3");  // nothing left of the name
  EXPECT_EQ(m->attachments()[3].name(), "Oldmail.eml");
}

// Names with letters past ASCII as mailers write them: RFC 2231, RFC 2047, and raw UTF-8 in
// the header, quoted or not.
TEST(MessageParse, NonAsciiAttachmentNamesInEveryForm) {
  // The first three parts spell the same name through RFC 2231, RFC 2047 and raw quoted UTF-8. The
  // fourth gives raw unquoted UTF-8 in a content-type name with no disposition.
  auto m = Message::parse(
      "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Disposition: attachment; filename*=UTF-8''EELANAL%C3%9C%C3%9CSI%20P%C3%84RING.JPG\n\nA\n"
      "--b\nContent-Disposition: attachment; filename=\"=?UTF-8?B?RUVMQU5BTMOcw5xTSSBQw4RSSU5HLkpQRw==?=\"\n\nB\n"
      "--b\nContent-Disposition: attachment; filename=\"EELANAL\xC3\x9C\xC3\x9CSI P\xC3\x84RING.JPG\"\n\nC\n"
      "--b\nContent-Type: image/jpeg; name=\xC3\x95U.JPG\n\nD\n--b--\n");
  ASSERT_TRUE(m.ok()) << m.error().message;
  ASSERT_EQ(m->attachments().size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->attachments()[i].name(), "EELANALÜÜSI PÄRING.JPG") << i;
  EXPECT_EQ(m->attachments()[3].name(), "ÕU.JPG");
}

// A PDF sent x-uuencoded, its lines stripped of their trailing blanks on the way.
std::string uuencoded_mail(std::string_view body_lines) {
  return "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
         "--b\nContent-Type: application/pdf; name=PLAN.PDF\nContent-Transfer-Encoding: x-uuencode\n\n"
         "begin 644 PLAN.PDF\n" + std::string(body_lines) + "--b--\n";
}

// A complete body must save as the expected bytes. A body cut short, or one with a line longer
// than its length byte allows, must fail with Errc::parse from both save() and data(). The folder
// must then hold no file at all.
TEST(AttachmentSave, UuencodedContentIsDecodedWholeOrNotAtAll) {
  const std::string pdf = "%PDF-1.4\n" + std::string(40, '\0') + "%%EOF";
  // Lines as they arrive once their trailing blanks are gone; write_uudecoded must still decode
  // them whole.
  const std::string lines = "M)5!$1BTQ+C0*\n)     \"4E14]&\n \nend\n";
  ScratchDir dir;
  auto whole = Message::parse(uuencoded_mail(lines));
  ASSERT_TRUE(whole.ok());
  auto saved = whole->attachments()[0].save(dir.path);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(slurp(*saved), pdf);
  // The good file is removed so that the final emptiness check sees only what the failed saves
  // left.
  fs::remove(*saved);

  for (const std::string& broken : {std::string("M)5!$1BTQ+C0*\n"),  // cut short: no end
                                    std::string("M)5!$1BTQ+C0*\n)     \"4E14]&AAAAAAAA\n \nend\n")}) {  // too long
    auto m = Message::parse(uuencoded_mail(broken));
    ASSERT_TRUE(m.ok());
    auto p = m->attachments()[0].save(dir.path);
    ASSERT_FALSE(p.ok()) << broken;
    EXPECT_EQ(p.error().code, Errc::parse);
    EXPECT_NE(p.error().message.find("\"PLAN.PDF\" does not decode whole"), std::string::npos) << p.error().message;
    EXPECT_FALSE(m->attachments()[0].data().ok());
  }
  EXPECT_TRUE(fs::is_empty(dir.path));  // no document, not even a partial one
}

// A mail read from a file (as the Maildir store reads it): its stream ends differently from
// one in memory.
TEST(AttachmentSave, UuencodedContentOfAMailReadFromAFile) {
  const std::string pdf = "%PDF-1.4\n" + std::string(40, '\0') + "%%EOF";
  ScratchDir dir;
  {
    std::ofstream out(dir.path / "mail.eml", std::ios::binary);
    out << uuencoded_mail("M)5!$1BTQ+C0*\n)     \"4E14]&\n \nend\n");
  }
  auto m = Message::parse_file(dir.path / "mail.eml");
  ASSERT_TRUE(m.ok());
  auto saved = m->attachments()[0].save(dir.path);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(slurp(*saved), pdf);
  // A second decode of the same part after save() must give the same bytes, which depends on the
  // stream reset in write_uudecoded.
  auto again = m->attachments()[0].data();
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(*again, pdf);
}

// Reads kSubmission from a file; the content saved below is decoded from that file.
TEST(MessageParse, FromAFileReadsAsFromMemory) {
  ScratchDir dir;
  { std::ofstream(dir.path / "mail.eml", std::ios::binary) << kSubmission; }
  auto m = Message::parse_file(dir.path / "mail.eml");
  ASSERT_TRUE(m.ok()) << m.error().message;
  ASSERT_EQ(m->attachments().size(), 4u);
  EXPECT_EQ(m->subject(), "{AB12} Plans for St. F\xC3\xA9lix");
  EXPECT_EQ(*m->attachments()[1].data(), "%PDF-1.4\n");
  EXPECT_EQ(m->raw(), kSubmission);
  // The parts are read from the file only when saved.
  auto saved = m->attachments()[0].save(dir.path);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(slurp(*saved), "REF,NAME");
  // A missing file is Errc::not_found here as well.
  EXPECT_EQ(Message::parse_file(dir.path / "none.eml").error().code, Errc::not_found);
}

// name() keeps the received name as it stands, but save() reduces it to a bare file name inside
// the folder. Backslash paths lose their folders, and ".." falls back to "attachment".
TEST(AttachmentSave, HostileNamesLandInsideTheFolder) {
  ScratchDir dir;
  auto m = Message::parse(
      "Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Disposition: attachment; filename=\"../../etc/passwd\"\n\nroot:x\n"
      "--b\nContent-Disposition: attachment; filename=\"C:\\\\DOCS\\\\{AB12}.CSV\"\n\nCSV\n"
      "--b\nContent-Disposition: attachment; filename=\"..\"\n\ndots\n--b--\n");
  ASSERT_TRUE(m.ok());
  ASSERT_EQ(m->attachments().size(), 3u);
  EXPECT_EQ(m->attachments()[0].name(), "../../etc/passwd");  // kept as data

  auto p = m->attachments()[0].save(dir.path);
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(*p, dir.path / "passwd");
  EXPECT_EQ(slurp(*p), "root:x");
  EXPECT_EQ(*m->attachments()[1].save(dir.path), dir.path / "{AB12}.CSV");
  EXPECT_EQ(*m->attachments()[2].save(dir.path), dir.path / "attachment");
  // The caller's own name is made safe too.
  EXPECT_EQ(*m->attachments()[1].save(dir.path, "sub/../X.CSV"), dir.path / "X.CSV");
  // passwd, {AB12}.CSV, attachment and X.CSV make four; any temporary save file left over would
  // raise the count.
  size_t files = 0;
  for (auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 4u);  // nothing else written, no temporary file left behind
}

// save() puts its file in place with rename, so the link is replaced and the file it pointed to
// keeps its content.
TEST(AttachmentSave, ReplacesALinkInsteadOfWritingThroughIt) {
  ScratchDir dir;
  fs::create_directory(dir.path / "out");
  { std::ofstream(dir.path / "victim") << "keep"; }
  fs::create_symlink(dir.path / "victim", dir.path / "out" / "a.txt");
  auto m = Message::parse(
      "Subject: s\nContent-Type: text/plain; name=a.txt\nContent-Disposition: attachment\n\nnew\n");
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(m->attachments()[0].save(dir.path / "out").ok());
  EXPECT_EQ(slurp(dir.path / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir.path / "out" / "a.txt"));
  EXPECT_EQ(slurp(dir.path / "out" / "a.txt"), "new\n");
}

// mkstemp fails in a folder that does not exist, and that failure must come back as Errc::io.
TEST(AttachmentSave, MissingFolderIsAnIoError) {
  auto m = Message::parse("Subject: s\nContent-Type: text/plain; name=a.txt\n\nx\n");
  ASSERT_TRUE(m.ok());
  auto p = m->attachments()[0].save("/nonexistent/vexra/folder");
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().code, Errc::io);
}

TEST(SafeFileName, Cases) {
  // Path parts are dropped, leading dots are stripped, runs of dots are collapsed, control
  // characters are removed, trailing dots and spaces are cut, and an invalid byte is replaced
  // rather than dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"plan.pdf", "plan.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"..", "attachment"},
      {"", "attachment"},
      {"/", "attachment"},
      {".bashrc", "bashrc"},
      {"a..b...pdf", "a.b.pdf"},
      {"bad\r\nname\t.txt", "badname.txt"},
      {"trailing. . ", "trailing"},
      {"{AB12}.CSV", "{AB12}.CSV"},
      {"caf\xC3\xA9.doc", "caf\xC3\xA9.doc"},
      {"bad\xff.doc", "bad\xEF\xBF\xBD.doc"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(safe_file_name(in), want) << in;

  // A name over the limit is cut to exactly kMaxFileNameBytes and keeps its extension.
  std::string longname(300, 'x');
  std::string cut = safe_file_name(longname + ".pdf");
  EXPECT_EQ(cut.size(), kMaxFileNameBytes);
  EXPECT_TRUE(cut.ends_with(".pdf"));
  // Never split a multi-byte character.
  std::string wide;
  // 150 two-byte characters make 300 bytes, over the limit; the cut must land between characters,
  // which g_utf8_validate confirms.
  for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
  std::string w = safe_file_name(wide);
  EXPECT_LE(w.size(), kMaxFileNameBytes);
  EXPECT_TRUE(g_utf8_validate(w.data(), static_cast<gssize>(w.size()), nullptr));
}

TEST(HtmlToText, Cases) {
  // Line breaks and list items become newlines and "- " prefixes. Script and comment content is
  // dropped, and known entities are decoded while unknown ones and a lone "&" stay. Table cells
  // are joined by spaces, rows are split by a blank line, and an unclosed tag is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"a<br>b<br/>c", "a\nb\nc"},
      {"<ul><li>one</li><li>two</li></ul>", "- one\n- two"},
      {"<script>alert(1)</script>x", "x"},
      {"<!-- hidden -->shown", "shown"},
      {"&lt;tag&gt; &#x41;&#66; &bogus; &", "<tag> AB &bogus; &"},
      {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\n\nc"},
      {"unclosed <b", "unclosed"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(html_to_text(in), want) << in;
}

}  // namespace
}  // namespace vexra::platform::mailbox
