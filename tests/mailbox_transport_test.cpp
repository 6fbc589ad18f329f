// Sending through a real SMTP receiver and through the Maildir outbox.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/mailbox/curl_session.h"
#include "platform/mailbox/transport.h"
#include "platform/mailbox/url.h"
#include "support/services.h"

namespace fs = std::filesystem;
using namespace vexra::platform::mailbox;
using vexra::Errc;
using vexra::testing::TempDir;

namespace {

// A text unique to one test run, to find its mail among everyone's in the shared sink.
std::string marker(const std::string& what) {
  // Joins the process id and the clock's tick count, so runs in separate processes and successive
  // calls in one run give different tags, e.g. marker("cc") yields "cc-<pid>-<ticks>".
  return what + "-" + std::to_string(getpid()) + "-" +
         std::to_string(Clock::now().time_since_epoch().count());
}

Account smtp_account(const std::string& url) {
  return {"INFORMATION", "maildir:///unused", "", url, "server@council.example", "Vexra Server", true};
}

// The envelope recipients the sink recorded for a stored mail.
std::string rcpt_header(const std::string& stored) {
  // The 10 added to the match position skips "X-RcptTo: ". For "X-RcptTo: a@b\n" at 0, this gives
  // substr(10, 13-0-10) = "a@b". A mail without the header gives "", which no find in the tests
  // matches.
  auto at = stored.find("X-RcptTo: ");
  return at == std::string::npos ? "" : stored.substr(at + 10, stored.find('\n', at) - at - 10);
}

TEST(SmtpTransport, SendsToAndCcWithAttachments) {
  // Needs a sink set up outside the test; without one the test is skipped, not failed.
  auto sink = vexra::testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  TempDir tmp;
  vexra::testing::write_file(tmp / "{AB12}.CSV", "REF,NAME\nAB12,Plans\n");
  // The explicit length of 7 keeps the leading NUL byte, which the char* constructor would stop
  // at. It also keeps CRLF "." CRLF, the sequence that ends SMTP DATA unless the sender stuffs or
  // encodes it.
  std::string binary = std::string("\0\x01\xff\r\n.\r\n", 7) + std::string(100000, 'z');
  // A non-ASCII UTF-8 file name, which must come back byte for byte as the attachment name at the
  // check below.
  vexra::testing::write_file(tmp / "Grundri\xC3\x9F.pdf", binary);

  // The tag goes into the subject, so the shared sink search finds only this run's mail.
  std::string tag = marker("cc");
  // The second argument is the password, the one the unreachable-server test keeps out of error
  // messages; the sink needs none.
  auto t = open_transport(smtp_account(sink->url), "unused");
  ASSERT_TRUE(t.ok()) << t.error().message;
  // Each part tests something the checks below read back. The "SMTP:" prefix must be dropped from
  // the envelope recipient. The comma in "Agent, The" must not split the name into two addresses.
  // The body line holding a lone dot must survive DATA.
  auto st = (*t)->send(OutgoingMessage()
                           .to("applicant@home.example", "Ann Applicant")
                           .cc("agent@agents.example", "Agent, The")
                           .cc("SMTP:records@council.example")
                           .subject("Receipt " + tag)
                           .text("Your submission has arrived.\n.\nA line with a lone dot above.")
                           .attach_file(tmp / "{AB12}.CSV")
                           .attach_file(tmp / "Grundri\xC3\x9F.pdf"));
  ASSERT_TRUE(st.ok()) << st.error().message;

  // Exactly one stored mail carries the tag, so the mail was neither lost nor sent twice.
  auto got = vexra::testing::sink_messages_containing(*sink, tag);
  ASSERT_EQ(got.size(), 1u);
  std::string rcpts = rcpt_header(got[0]);
  // Every To and Cc address must reach the envelope, the Cc given with the "SMTP:" prefix
  // included, under its bare address.
  for (const char* r : {"applicant@home.example", "agent@agents.example", "records@council.example"}) {
    EXPECT_NE(rcpts.find(r), std::string::npos) << r << " in " << rcpts;
  }
  auto m = Message::parse(got[0]);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->sender(), (Address{"Vexra Server", "server@council.example"}));
  // Two Cc entries, with "Agent, The" whole as the first name, show that the quoted display name
  // was kept as one address.
  ASSERT_EQ(m->cc().size(), 2u);
  EXPECT_EQ(m->cc()[0].name, "Agent, The");
  EXPECT_NE(m->text().find("\n.\n"), std::string::npos);  // dot-stuffing undone by the server
  ASSERT_EQ(m->attachments().size(), 2u);
  EXPECT_EQ(m->attachments()[0].name(), "{AB12}.CSV");
  EXPECT_EQ(*m->attachments()[0].data(), "REF,NAME\nAB12,Plans\n");
  EXPECT_EQ(m->attachments()[1].name(), "Grundri\xC3\x9F.pdf");
  // EXPECT_TRUE over the == result keeps a failure from printing both 100,007-byte strings.
  EXPECT_TRUE(*m->attachments()[1].data() == binary);
}

TEST(SmtpTransport, HostileSubjectAddsNoHeaderAndNoRecipient) {
  auto sink = vexra::testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  std::string tag = marker("inject");
  auto t = open_transport(smtp_account(sink->url), "");
  ASSERT_TRUE(t.ok());
  // The hostile subject is not refused; the send succeeds, and the checks below make sure it added
  // nothing.
  ASSERT_TRUE((*t)->send(OutgoingMessage()
                             .to("applicant@home.example")
                             .subject("Hi " + tag + "\r\nBcc: victim@elsewhere.example\r\nX-Evil: 1")
                             .text("x"))
                  .ok());
  auto got = vexra::testing::sink_messages_containing(*sink, tag);
  ASSERT_EQ(got.size(), 1u);
  // CR LF in the subject must not make the Bcc address an envelope recipient.
  EXPECT_EQ(rcpt_header(got[0]).find("victim"), std::string::npos);
  // The search looks for the names at the start of a line, so the text may stay inside the folded
  // subject but must not become headers.
  EXPECT_EQ(got[0].find("\nBcc:"), std::string::npos);
  EXPECT_EQ(got[0].find("\nX-Evil:"), std::string::npos);
}

TEST(SmtpTransport, BadAddressSendsNothing) {
  auto sink = vexra::testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  std::string tag = marker("bad");
  auto t = open_transport(smtp_account(sink->url), "");
  ASSERT_TRUE(t.ok());
  // One To string holding two addresses separated by a comma is refused as a whole. It is not
  // split into two recipients.
  auto st = (*t)->send(
      OutgoingMessage().to("applicant@home.example, victim@elsewhere.example").subject(tag).text("x"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::invalid_argument);
  // The invalid argument is found before any SMTP exchange, so the sink holds nothing with the
  // tag.
  EXPECT_TRUE(vexra::testing::sink_messages_containing(*sink, tag).empty());
}

// Only an addressee's address said to be wrong is refused for good: a full mailbox, a relay
// refused, a 4xx answer are for now, and a copy's refusal is left to its sender's settings.
// The error names the refused address and the server's answer to it. A mail refused is not
// sent to anyone.
TEST(SmtpTransport, RefusalOfAnAddresseeForGoodIsToldApart) {
  auto sink = vexra::testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  const std::string run = marker("refused");
  struct Case {
    std::string to, cc;
    Errc code;
    std::string refused, answer;
  } cases[] = {
      {"refuse-5xx." + run + "@home.example", "", Errc::rejected, "refuse-5xx." + run + "@home.example",
       "550 5.1.1 No such mailbox here"},
      {"applicant@home.example", "refuse-5xx." + run + "@agents.example", Errc::mail,
       "refuse-5xx." + run + "@agents.example", "550 5.1.1 No such mailbox here"},
      {"refuse-4xx." + run + "@home.example", "", Errc::mail, "refuse-4xx." + run + "@home.example",
       "451 4.3.0 Mailbox busy, try again later"},
      {"refuse-552." + run + "@home.example", "", Errc::mail, "refuse-552." + run + "@home.example",
       "552 5.2.2 Mailbox full"},
      {"refuse-554." + run + "@home.example", "", Errc::mail, "refuse-554." + run + "@home.example",
       "554 5.7.1 Relay access denied"},
  };
  // One transport serves every case and the final send, so it must keep working after each refused
  // mail.
  auto t = open_transport(smtp_account(sink->url), "");
  ASSERT_TRUE(t.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to + " " + c.cc);
    // A fresh tag per case keeps one case's stored mail from satisfying another case's emptiness
    // check.
    const std::string tag = marker("refusal");
    OutgoingMessage mail;
    mail.to(c.to).subject(tag).text("x");
    if (!c.cc.empty()) mail.cc(c.cc);
    auto st = (*t)->send(mail);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, c.code) << st.error().message;
    // The expected wording is "failed: the recipient <address> was refused: <full server answer>",
    // with the answer's code and enhanced status included.
    EXPECT_NE(st.error().message.find("failed: the recipient " + c.refused + " was refused: " + c.answer),
              std::string::npos)
        << st.error().message;
    EXPECT_EQ(st.error().message.find("Bye"), std::string::npos) << "the answer to QUIT is no refusal";
    EXPECT_TRUE(vexra::testing::sink_messages_containing(*sink, tag).empty());
  }
  // The link dropped by a refusal is made anew for the next mail.
  const std::string tag = marker("after");
  ASSERT_TRUE((*t)->send(OutgoingMessage().to("applicant@home.example").subject(tag).text("x")).ok());
  // The recovery send must store exactly one mail.
  EXPECT_EQ(vexra::testing::sink_messages_containing(*sink, tag).size(), 1u);
}

// Each step's refusal is told in the server's answer to that step, never in its answer to
// QUIT: a refused sender stays a server that cannot be used for sending (out of reach), a
// refused message is a failure of that mail.
TEST(SmtpTransport, RefusalsAreToldInTheServersOwnWords) {
  auto sink = vexra::testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  const std::string run = marker("words");
  struct Case {
    std::string step, from, to;
    Errc code;
    std::string says;
  } cases[] = {
      {"MAIL FROM", "refuse-553." + run + "@council.example", "applicant@home.example", Errc::connection_lost,
       "failed: the sender refuse-553." + run + "@council.example was refused: 553 5.7.1 Sender address rejected"},
      {"RCPT", "server@council.example", "refuse-554." + run + "@home.example", Errc::mail,
       "failed: the recipient refuse-554." + run + "@home.example was refused: 554 5.7.1 Relay access denied"},
      {"end of DATA", "server@council.example", "refuse-554-data." + run + "@home.example", Errc::mail,
       "failed: the server refused the message: 554 5.7.1 Relay access denied"},
      // Some servers refuse at the DATA command itself (policy, or no recipient they hold).
      {"DATA command", "server@council.example", "refuse-554-datacommand." + run + "@home.example", Errc::mail,
       "failed: the server refused the message: 554 5.7.1 Relay access denied"},
      // A server closing the connection is out of reach, wherever it says so.
      {"DATA command, closing", "server@council.example", "refuse-421-datacommand." + run + "@home.example",
       Errc::connection_lost, "failed: the server refused the message: 421 4.3.2 Service shutting down"},
      {"end of DATA, closing", "server@council.example", "refuse-421-data." + run + "@home.example",
       Errc::connection_lost, "failed: the server refused the message: 421 4.3.2 Service shutting down"},
  };
  // Each case opens its own transport, because the sender address differs between cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Account account = smtp_account(sink->url);
    // Overriding the sender lets the first case make the server refuse MAIL FROM, the step before
    // any recipient.
    account.from_address = c.from;
    auto t = open_transport(account, "");
    ASSERT_TRUE(t.ok());
    const std::string tag = marker("step");
    auto st = (*t)->send(OutgoingMessage().to(c.to).subject(tag).text("x"));
    ASSERT_FALSE(st.ok());
    // A refused sender and any 421 answer map to connection_lost. A 554 at RCPT, at the DATA
    // command or at the end of DATA maps to Errc::mail.
    EXPECT_EQ(st.error().code, c.code) << st.error().message;
    EXPECT_NE(st.error().message.find(c.says), std::string::npos) << st.error().message;
    // Not the answer to QUIT ("221 2.0.0 Bye"); the subject's random digits may hold "221".
    EXPECT_EQ(st.error().message.find("221 "), std::string::npos) << st.error().message;
    EXPECT_TRUE(vexra::testing::sink_messages_containing(*sink, tag).empty());
  }
}

// A server that cannot be used for sending at all is out of reach, as one that is down:
// STARTTLS required (a server off the loopback) and not offered.
TEST(SmtpTransport, ServerWithoutTheTlsItNeedsIsOutOfReach) {
  // Only error_for is called here, with each curl code given directly, so the test needs no
  // server.
  CurlSession session(parse_mail_url("smtp://mail.council.example:25").value(), "smtp,smtps");
  for (CURLcode rc : {CURLE_USE_SSL_FAILED, CURLE_SSL_CONNECT_ERROR, CURLE_PEER_FAILED_VERIFICATION,
                      CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST}) {
    // Failed or missing STARTTLS, a failed TLS handshake, a failed peer check, a refused
    // connection and an unknown host all count as out of reach. The curl text in the failure
    // output names the code that broke the rule.
    EXPECT_EQ(session.error_for(rc, "sending \"x\"").code, Errc::connection_lost) << curl_easy_strerror(rc);
  }
  // A denied login is kept apart from the rest, as an authentication error.
  EXPECT_EQ(session.error_for(CURLE_LOGIN_DENIED, "sending \"x\"").code, Errc::auth);
}

TEST(SmtpTransport, UnreachableServerIsAClearErrorWithoutThePassword) {
  // Port 1 on the loopback has no listener in the test setup, so the connection fails at send
  // time.
  Account acc = smtp_account("smtp://127.0.0.1:1");
  acc.login = "intake";
  auto t = open_transport(acc, "S3cret-Pw");
  // Opening succeeds even so: the server is first contacted by send.
  ASSERT_TRUE(t.ok());
  auto st = (*t)->send(OutgoingMessage().to("a@b.example").subject("s").text("x"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::connection_lost);
  // The error names host and port, so the operator can see which server failed, but never the
  // password from the account.
  EXPECT_NE(st.error().message.find("127.0.0.1:1"), std::string::npos) << st.error().message;
  EXPECT_EQ(st.error().message.find("S3cret-Pw"), std::string::npos);
}

TEST(MaildirTransport, DeliversEachMailAsAFileAndForwardsTheOriginalWhole) {
  TempDir tmp;
  // The test creates no folders. The outbox's new and tmp folders exist after the send, as the
  // checks below read both.
  Account acc = smtp_account("maildir://" + (tmp.path() / "outbox").string());
  auto t = open_transport(acc, "");
  ASSERT_TRUE(t.ok()) << t.error().message;

  // The raw original carries a header that parsing does not expose, X-Original. The test checks it
  // later to show the forward holds the original bytes, not a rebuilt copy.
  const std::string original_raw =
      "From: stranger@nowhere.example\r\nSubject: Not for you\r\nX-Original: kept\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
      "Strange body\r\n--b\r\nContent-Type: application/octet-stream; name=odd.bin\r\n\r\nODD\r\n--b--\r\n";
  auto original = Message::parse(original_raw);
  ASSERT_TRUE(original.ok());
  ASSERT_TRUE((*t)->send(OutgoingMessage()
                             .to("badmail@council.example", "badmail@council.example")
                             .subject("FW: " + original->subject())
                             .text(original->text())
                             .attach_message(*original))
                  .ok());

  std::vector<fs::path> files;
  // Exactly one file lands in new/, and tmp/ is left empty, as Maildir delivery writes in tmp/ and
  // renames the finished file into new/.
  for (auto& e : fs::directory_iterator(tmp.path() / "outbox" / "new")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(fs::is_empty(tmp.path() / "outbox" / "tmp"));
  auto fw = Message::parse(vexra::testing::read_file(files[0]));
  ASSERT_TRUE(fw.ok());
  EXPECT_EQ(fw->subject(), "FW: Not for you");
  ASSERT_EQ(fw->attachments().size(), 1u);
  const auto& att = fw->attachments()[0];
  EXPECT_TRUE(att.is_message());
  // The attached message is named after its subject plus ".eml".
  EXPECT_EQ(att.name(), "Not for you.eml");
  auto inner = Message::parse(*att.data());
  ASSERT_TRUE(inner.ok());
  EXPECT_NE(att.data()->find("X-Original: kept"), std::string::npos);
  ASSERT_EQ(inner->attachments().size(), 1u);
  // The original's own attachment parses out intact from inside the forwarded one.
  EXPECT_EQ(*inner->attachments()[0].data(), "ODD");
}

// A mail marked to be sent once is one file in the outbox however often it is sent, also
// after a reader has moved it to cur/; unmarked mails are each delivered.
TEST(MaildirTransport, MailMarkedOnceIsKeptOnce) {
  TempDir tmp;
  const fs::path box = tmp.path() / "outbox";
  auto t = open_transport(smtp_account("maildir://" + box.string()), "");
  ASSERT_TRUE(t.ok()) << t.error().message;
  // A key is set with once() only when it is not empty, so mail("") builds an ordinary mail that
  // is delivered every time.
  auto mail = [](const std::string& key) {
    OutgoingMessage m;
    m.to("ann@example.org").subject("Receipt").text("body");
    if (!key.empty()) m.once(key);
    return m;
  };
  // Reads both new/ and cur/, so a file that a reader moved still counts.
  auto files = [&] {
    std::vector<std::string> out;
    for (const char* sub : {"new", "cur"})
      for (auto& e : fs::directory_iterator(box / sub)) out.push_back(vexra::testing::read_file(e.path()));
    return out;
  };
  ASSERT_TRUE((*t)->send(mail("receipt REC1 of SUB1")).ok());
  ASSERT_TRUE((*t)->send(mail("receipt REC1 of SUB1")).ok());
  // Two sends with the same key leave one file.
  ASSERT_EQ(files().size(), 1u);
  const fs::path first = fs::directory_iterator(box / "new")->path();
  // Moving the file into cur/ with the Maildir ":2,S" (seen) suffix imitates a mail reader.
  fs::rename(first, box / "cur" / (first.filename().string() + ":2,S"));
  ASSERT_TRUE((*t)->send(mail("receipt REC1 of SUB1")).ok());
  // The key still matches the file after its move and rename, so no second copy is written.
  EXPECT_EQ(files().size(), 1u);
  ASSERT_TRUE((*t)->send(mail("receipt REC2 of SUB1")).ok());
  ASSERT_TRUE((*t)->send(mail("")).ok());
  ASSERT_TRUE((*t)->send(mail("")).ok());
  // The count works out as 1 (REC1) + 1 (REC2) + 2 (two unkeyed mails) = 4.
  EXPECT_EQ(files().size(), 4u);
  EXPECT_TRUE(fs::is_empty(box / "tmp"));
}

TEST(TransportFactory, RefusesUnknownSchemesAndCredentialsInUrls) {
  Account acc = smtp_account("pop3://mail.example");
  // The pop3 scheme is not a sending transport and is refused as an invalid argument.
  EXPECT_EQ(open_transport(acc, "").error().code, Errc::invalid_argument);
  acc.transport_url = "smtp://user:pw@mail.example";
  auto r = open_transport(acc, "");
  ASSERT_FALSE(r.ok());
  // The password from a URL with credentials is refused, and the error does not echo it back.
  EXPECT_EQ(r.error().message.find("pw@"), std::string::npos);
}

}  // namespace
