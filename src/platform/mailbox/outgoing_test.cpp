/*
 * Tests address checking, mail building and account lookup. A built mail is checked as raw text,
 * with headers_of used to find headers at line starts, and by parsing it back with Message::parse
 * to compare what a reader sees. The cases cover line breaks and control characters in names and
 * subjects, subjects with blanks at either end and the 78-byte line limit, refused addresses, a
 * full mail with both kinds of attachment and only CRLF line ends, a missing attachment file, and
 * profile lookup with and without a default account.
 */
#include "platform/mailbox/outgoing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/mailbox/account.h"

namespace fs = std::filesystem;

namespace vexra::platform::mailbox {
namespace {

// Header block of a built mail, each line led by CRLF so that "\r\nName:" finds a header.
std::string headers_of(const std::string& data) {
  // When there is no blank line, find returns npos and substr takes the whole mail.
  return "\r\n" + data.substr(0, data.find("\r\n\r\n"));
}

// Uses the same rule as to_crlf: an LF at the start, or one not preceded by a CR, is bare.
bool has_bare_lf(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return true;
  }
  return false;
}

TEST(AddrSpec, Cases) {
  const std::pair<const char*, bool> cases[] = {
      {"a@b.example", true},
      {"first.last+tag@sub.domain.example", true},
      {"\"odd local\"@b.example", true},
      {"x@[127.0.0.1]", true},
      {"", false},
      {"plain", false},
      {"@b.example", false},
      {"a@", false},
      {"a@b.example, c@d.example", false},  // a list is never one address
      {"a@b.example;c@d.example", false},
      {"Name <a@b.example>", false},
      {"a b@c.example", false},
      {"a@b.example\r\nBcc: evil@x.example", false},
      {".a@b.example", false},
      {"a..b@c.example", false},
      {"a@b..example", false},
      {"\"unterminated@b.example", false},
      {"caf\xC3\xA9@b.example", false},
  };
  for (const auto& [addr, ok] : cases) EXPECT_EQ(is_valid_addr_spec(addr), ok) << addr;
  // 65 'a's make the local part one byte longer than the 64 bytes an addr-spec allows.
  EXPECT_FALSE(is_valid_addr_spec(std::string(65, 'a') + "@b.example"));
}

TEST(AddrSpec, SmtpPrefixAndWhiteSpaceAroundAreDropped) {
  for (const char* given : {"  SMTP:a@b.example ", "smtp:a@b.example", "\n      a@b.example\n      ",
                            "SMTP:\n a@b.example\n ", "\r\n\ta@b.example\r\n"}) {
    auto address = normalise_address(given);
    ASSERT_TRUE(address.ok()) << given << ": " << address.error().message;
    EXPECT_EQ(*address, "a@b.example") << given;
  }
  // Only one "SMTP:" prefix is dropped, so the second one stays in the address and makes it
  // invalid.
  EXPECT_FALSE(normalise_address("SMTP:SMTP:a@b.example").ok());
  // Inside, a line break is no part of an address; the refusal shows it as it was.
  auto bad = normalise_address("a@b.example\r\nRCPT TO:<x@y>");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, Errc::invalid_argument);
  // The error shows CR and LF escaped as \r and \n, so the refused text stays on one line.
  EXPECT_EQ(bad.error().message, "not a single valid mail address: \"a@b.example\\r\\nRCPT TO:<x@y>\"");
}

TEST(OutgoingBuild, HeaderInjectionThroughSubjectOrNamesAddsNoHeaderOrRecipient) {
  OutgoingMessage m;
  m.from("server@council.example", "Vexra\r\nBcc: evil@attacker.example")
      .to("applicant@home.example", "Ann\nX-Evil: 1")
      .subject("Receipt\r\nBcc: evil@attacker.example\r\n\r\nfake body")
      .text("body");
  auto built = m.build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  // Only the To address reaches the envelope; neither the names nor the subject add a recipient.
  EXPECT_EQ(built->recipients, std::vector<std::string>{"applicant@home.example"});
  std::string h = headers_of(built->data);
  for (const char* line_start : {"\r\nBcc:", "\r\nX-Evil:"}) {
    EXPECT_EQ(h.find(line_start), std::string::npos) << line_start;
  }
  EXPECT_NE(h.find("\r\nDate: "), std::string::npos);
  EXPECT_NE(h.find("\r\nMessage-Id: <"), std::string::npos);
  auto back = Message::parse(built->data);
  ASSERT_TRUE(back.ok());
  // Each line break in the subject became a blank, so everything reads back as one Subject value.
  EXPECT_EQ(back->subject(), "Receipt Bcc: evil@attacker.example fake body");
  EXPECT_EQ(back->to().size(), 1u);
}

// A subject goes out as given, blanks at either end included; what could break the header
// (line breaks, control characters) still cannot, and a long or empty subject stays one header.
TEST(OutgoingBuild, SubjectGoesOutAsGiven) {
  // 120 'x', a blank, 40 'y' and a trailing blank make 162 bytes: too long for one 78-byte line,
  // and ending in a blank, so it goes out as encoded words.
  const std::string long_one = std::string(120, 'x') + " " + std::string(40, 'y') + " ";
  struct Case {
    std::string given, read_back;
  } cases[] = {
      {"Submission Overdue ", "Submission Overdue "},
      {"Approval Due Shortly ", "Approval Due Shortly "},
      {" Payment Request", " Payment Request"},
      {"", ""},
      {"   ", "   "},
      {long_one, long_one},
      {"Overdue \r\nBcc: evil@attacker.example ", "Overdue  Bcc: evil@attacker.example "},
      {"Stra\xC3\x9F" "e ", "Stra\xC3\x9F" "e "},
  };
  for (const auto& c : cases) {
    auto built = OutgoingMessage().from("server@council.example").to("a@b.example").subject(c.given).text("x").build();
    ASSERT_TRUE(built.ok()) << built.error().message;
    const std::string h = headers_of(built->data);
    EXPECT_EQ(h.find("\r\nBcc:"), std::string::npos) << c.given;
    // Walks every header line, folded continuations included, and each must be at most 78 bytes.
    for (std::size_t at = 0, next; at < h.size(); at = next + 2) {
      next = h.find("\r\n", at);
      if (next == std::string::npos) next = h.size();
      EXPECT_LE(next - at, 78u) << h.substr(at, next - at);
    }
    auto back = Message::parse(built->data);
    ASSERT_TRUE(back.ok()) << c.given;
    EXPECT_EQ(back->subject(), c.read_back) << "[" << c.given << "]\n" << h;
  }
}

TEST(OutgoingBuild, BadAddressesAreRefused) {
  struct Case {
    const char* name;
    OutgoingMessage mail;
  };
  std::vector<Case> cases;
  // Each case fails before any body is built; "list in to" and "bad from" show the address check
  // refusing even without a text.
  cases.push_back({"no to", OutgoingMessage().from("a@b.example").text("x")});
  cases.push_back({"no from", OutgoingMessage().to("a@b.example").text("x")});
  cases.push_back({"list in to", OutgoingMessage().from("a@b.example").to("c@d.example, e@f.example")});
  cases.push_back({"bad cc", OutgoingMessage().from("a@b.example").to("c@d.example").cc("nobody")});
  cases.push_back({"bad from", OutgoingMessage().from("a b@c").to("c@d.example")});
  for (auto& c : cases) {
    auto r = c.mail.build();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().code, Errc::invalid_argument) << c.name;
  }
}

TEST(OutgoingBuild, FullMailRoundTripsWithCrlfOnly) {
  std::string dir = (fs::temp_directory_path() / "vexra-out-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder.
  ASSERT_TRUE(mkdtemp(dir.data()));
  fs::path file = fs::path(dir) / "Zeichnung Ä.pdf";
  // The content holds a bare LF, control bytes and a CRLF. The base64 attachment must come back
  // byte for byte, while the rest of the mail has no bare LF.
  std::string content = "%PDF\n\x01\x02\xff binary\r\n";
  { std::ofstream(file, std::ios::binary) << content; }

  auto original = Message::parse("From: x@y.example\nSubject: Unknown thing\n\nOriginal body\n");
  ASSERT_TRUE(original.ok());
  OutgoingMessage m;
  m.from("SMTP:server@council.example", "Vexra Server")
      .to("a@b.example", "Ann")
      .cc("c@d.example", "Copy One")
      .cc("e@f.example")
      .subject("{AB12} Plan f\xC3\xBCr Stra\xC3\x9F" "e")
      .text("Line 1\nLine 2\n")
      .html("<p>Line 1</p>")
      .attach_file(file)
      .attach_message(*original);
  auto built = m.build();
  ASSERT_TRUE(built.ok()) << built.error().message;
  // The folder can go once build() returns, because the file's bytes are already in built->data.
  fs::remove_all(dir);

  EXPECT_FALSE(has_bare_lf(built->data));
  EXPECT_EQ(built->from, "server@council.example");
  EXPECT_EQ(built->recipients,
            (std::vector<std::string>{"a@b.example", "c@d.example", "e@f.example"}));
  std::string h = headers_of(built->data);
  std::string subject_line = h.substr(h.find("\r\nSubject:"), 80);
  EXPECT_NE(subject_line.find("=?UTF-8?"), std::string::npos);  // RFC 2047
  EXPECT_NE(built->data.find("filename*="), std::string::npos);    // RFC 2231

  auto back = Message::parse(built->data);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->subject(), "{AB12} Plan f\xC3\xBCr Stra\xC3\x9F" "e");
  EXPECT_EQ(back->sender(), (Address{"Vexra Server", "server@council.example"}));
  EXPECT_EQ(back->cc().size(), 2u);
  // The text body's LFs read back as CRLF because the whole mail was converted.
  EXPECT_EQ(back->text(), "Line 1\r\nLine 2\r\n");
  ASSERT_EQ(back->attachments().size(), 2u);
  EXPECT_EQ(back->attachments()[0].name(), "Zeichnung \xC3\x84.pdf");
  EXPECT_EQ(*back->attachments()[0].data(), content);
  EXPECT_TRUE(back->attachments()[1].is_message());
  EXPECT_EQ(back->attachments()[1].name(), "Unknown thing.eml");
  EXPECT_NE(back->attachments()[1].data()->find("Original body"), std::string::npos);
}

TEST(OutgoingBuild, MissingAttachmentFileIsAnIoError) {
  // The path does not exist, so the is_regular_file check fails before any stream is opened.
  auto r = OutgoingMessage().from("a@b.example").to("c@d.example").attach_file("/no/such/file.pdf").build();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, Errc::io);
}

TEST(Accounts, LookUpByProfile) {
  std::vector<Account> accounts = {
      {"Submissions", "maildir:///var/mail/subs", "", "", "subs@x.example", "", false},
      {"Information", "maildir:///var/mail/info", "", "", "info@x.example", "", true},
  };
  // The profile matches the account name regardless of case, and an empty profile picks the
  // account marked as default.
  EXPECT_EQ(find_account(accounts, "SUBMISSIONS")->name, "Submissions");
  EXPECT_EQ(find_account(accounts, "")->name, "Information");
  auto missing = find_account(accounts, "Tracking");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::auth);
  // An unknown profile is an auth error whose message quotes the requested name.
  EXPECT_NE(missing.error().message.find("\"Tracking\""), std::string::npos);
  accounts[1].is_default = false;
  // With no default account, an empty profile fails too.
  EXPECT_EQ(find_account(accounts, "").error().code, Errc::auth);
}

}  // namespace
}  // namespace vexra::platform::mailbox
