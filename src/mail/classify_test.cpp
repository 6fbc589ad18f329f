/*
 * Tests the type rules of ClassifyMail case by case, the exact order of its notes, and that
 * outside text cannot break a log line. It also tests tag extraction, the safe names built from
 * the tag, and that VexraReturnMailType writes its notes to the daily log.
 */
#include "mail/classify.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/safe_name.h"
#include "support/mail_fixture.h"

namespace vexra::mail {
namespace {

using Names = std::vector<std::string>;

// True when some note has exactly this text and this error flag.
bool has_note(const MailClass& m, std::string_view text, bool is_error) {
  return std::any_of(m.notes.begin(), m.notes.end(),
                     [&](const ClassifyNote& n) { return n.text == text && n.is_error == is_error; });
}

// Tags and names are compared upper-cased, so mixed case and surrounding blanks still match.
TEST(ClassifyMail, Types) {
  struct Case {
    std::string subject;
    Names names;
    std::string_view want;
  } cases[] = {
      {"  {ab12} my plans", {"{AB12}.csv", "{ab12}.INV"}, kMailSubmission},
      {"{AB12}", {"  {AB12}.CSV  ", "{AB12}.INV", "plan.pdf"}, kMailSubmission},
      {"{AB12}", {"{AB12}.XML", "PLANNING.XML"}, kMailSubmission},  // the form file comes first
      {"{AB12}", {"{ab12}.xml"}, kMailSubmission},
      {"{X9} anything", {"doc.pdf", "planning.xml"}, kMailPlanning},
      {"{AB12}", {"{AB12}.CSV", "PLANNING.XML"}, kMailPlanning},  // CSV without INV is no submission
      {"{AB12}", {}, kMailTracking},
      {"{AB12}", {"{AB12}.CSV"}, kMailTracking},
      {"{AB12}", {"{AB13}.CSV", "{AB13}.INV"}, kMailTracking},  // another tag's files
      {"{AB12}", {"", "{AB12}.XML"}, kMailSubmission},        // an unreadable name matches nothing
      {"Re: {AB12}", {"{AB12}.XML"}, kMailUnknown},             // a reply does not begin with "{"
      {"{AB12", {"{AB12.XML"}, kMailUnknown},
      {"", {"PLANNING.XML"}, kMailUnknown},
      {"plans", {}, kMailUnknown},
      {"{}", {}, kMailTracking},                                // braces without a tag
      {"{}", {"{}.CSV", "{}.INV"}, kMailSubmission},
      // Subjects arrive decoded from RFC 2047 (=?utf-8?q?{=C3=A4b12}_Pl=C3=A4ne?=).
      {"{äb12} Pläne", {"{ÄB12}.csv", "{äb12}.inv"}, kMailSubmission},
      {"{AB 12} x", {"{ab 12}.xml"}, kMailSubmission},
  };
  for (const auto& c : cases) {
    const MailClass m = ClassifyMail(c.subject, c.names);
    EXPECT_EQ(m.type, c.want) << "subject '" << c.subject << "'";
  }
}

TEST(ClassifyMail, StatusLines) {
  // The subject is trimmed but not upper-cased in the first note; the tag that follows is
  // upper-cased.
  const MailClass m = ClassifyMail(" {ab12} ", {"{AB12}.CSV", "{AB12}.INV", "{AB12}.XML", "PLANNING.XML"});
  std::vector<std::string> lines;
  for (const auto& n : m.notes) lines.push_back(n.text);
  // Per attachment, its name line comes first and then its found line. The number is the default
  // name field written in decimal.
  const std::vector<std::string> want = {
      "Calculating Mailtype -{ab12}",
      "Mail appears to be for Vexra {}",
      "Resolved subject ={AB12}",
      "There are 4 Attachments",
      "Attachment Name:{AB12}.CSV-Using Field:923205662",
      "Original Information file exists",
      "Attachment Name:{AB12}.INV-Using Field:923205662",
      "INV FileExists",
      "Attachment Name:{AB12}.XML-Using Field:923205662",
      "Forms Info File Exists",
      "Attachment Name:PLANNING.XML-Using Field:923205662",
      "Planning Info File Found",
  };
  EXPECT_EQ(lines, want);
  EXPECT_EQ(m.tag, "{AB12}");

  // The default-type line is an error line, and only for mail that has attachments.
  EXPECT_TRUE(has_note(ClassifyMail("{AB12}", {"{AB12}.CSV"}), "Type is TRACKING by default", true));
  const MailClass bare = ClassifyMail("{AB12}", {});
  EXPECT_FALSE(has_note(bare, "Type is TRACKING by default", true));
  EXPECT_EQ(bare.notes.back().text, "Resolved subject ={AB12}");
  // A subject not starting with "{" stops after the first note.
  EXPECT_EQ(ClassifyMail("Re: {AB12}", {}).notes.size(), 1u);
}

TEST(ClassifyMail, OutsideTextCannotForgeLogLines) {
  // Both the subject and an attachment name carry CR and LF.
  const MailClass m = ClassifyMail("{A}\r\n05:06:07\tforged", {"x\r\ny"});
  for (const auto& n : m.notes) {
    EXPECT_EQ(n.text.find_first_of("\r\n"), std::string::npos) << n.text;
  }
}

TEST(ResolveSubject, Tags) {
  struct Case {
    std::string subject, tag;
  } cases[] = {
      {"x{a}y{b}", "{A}"}, {"no braces", ""}, {"{a b}", "{A B}"}, {"Re {ab 12}x", "{AB 12}"},
      {"}{ab", ""},        {"a}b{c}", "{C}"},  {"{}", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveSubject(c.subject), c.tag) << c.subject;
}

TEST(SafeTag, NamesBuiltFromTheTagStayInTheirFolder) {
  EXPECT_EQ(SafeTagName("{AB12}"), "_AB12_");
  EXPECT_EQ(SafeTagFileName("{AB12}", ".CSV"), "_AB12_.CSV");
  // The slashes are replaced, so a name built from the tag cannot point outside its folder.
  EXPECT_EQ(SafeTagFileName("{../../ETC}", ".INV"), "_.__.__ETC_.INV");
  // An empty tag falls back to the default name.
  EXPECT_EQ(SafeTagName(""), "NOTAG");
  // The intake saves the received attachment under its own safe name; both must agree.
  EXPECT_EQ(SafeTagFileName("{A/B}", ".XML"), platform::text::safe_name("{A/B}.XML"));
}

TEST(VexraReturnMailType, WritesItsLinesToTheStatusLog) {
  testing::MailFixture f;
  f.write_local_config();
  f.server.mail_client.LOGFILES = true;
  // A nonzero value replaces the default field, and the expected line shows it in decimal.
  f.server.mail_client.ATTACHLONGNAME = 0x3001001E;
  EXPECT_EQ(VexraReturnMailType(f.server, "{AB12}", {"{AB12}.CSV"}), kMailTracking);
  const std::string log = f.daily_log();
  EXPECT_NE(log.find("\tAttachment Name:{AB12}.CSV-Using Field:805371934\n"), std::string::npos) << log;
  // The test expects the default-type note to appear as an error line, upper-cased and behind
  // "ER:".
  EXPECT_NE(log.find("\tER:TYPE IS TRACKING BY DEFAULT\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace vexra::mail
