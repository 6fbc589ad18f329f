/*
 * Checks the receipt and tracking fills on one fixture. Values come out HTML-escaped and are never
 * scanned again for tokens. A name the set lacks becomes "n/a", and an empty value becomes "....".
 * A lower-case token written with "_" is filled as well. An unclosed token ends the fill and logs
 * exactly one line.
 */
#include "mail/receipt_tokens.h"

#include <gtest/gtest.h>

#include "support/mail_fixture.h"

namespace vexra::mail {
namespace {

store::ReceiptRecord hostile_receipt() {
  store::ReceiptRecord r;
  r.SubRecID = "REC7";
  r.SUBID = "SUB42";
  r.RecTo = "<script>alert(1)</script>";
  r.LGPRef = "{AB12}";
  // The CR/LF must pass through unchanged, while &, " and ' become entities.
  r.SubRecComment = "Council\r\nA & B \"quoted\" 'single'";
  r.SubRecDate = {2006, 3, 5, 0, 0, 0};
  r.RecEmail = "ann@example.org";
  // This value looks like a token; it must appear verbatim in the output, which shows the fill
  // makes a single pass.
  r.RecSubject = "[D^:SUBID] inside a value";
  // An empty value is expected to print as "....".
  r.BCID = "";
  r.LocPostcode = "AB1 2CD";
  return r;
}

TEST(ReceiptTokens, ReceiptValuesAreEscapedAndNeverRescanned) {
  testing::MailFixture f;
  std::string html =
      "<p>[D^:RECTO]</p><p>[d_:subrecid] [D^:LGP-REF] [D^:SUBRECCOMMENT]</p>"
      "[D^:SUBRECDATE]|[D^:RECSUBJECT]|[D^:BCID]|[D^:LOC_POSTCODE]|[D^:NOSUCHNAME]";
  UpdateRecHTMLString(f.server, html, hostile_receipt());
  EXPECT_EQ(html,
            "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p><p>REC7 {AB12} Council\r\nA &amp; B &quot;quoted&quot; "
            "&#39;single&#39;</p>05/03/2006|[D^:SUBID] inside a value|....|AB1 2CD|n/a");
  // When every token closes, nothing is logged.
  EXPECT_TRUE(f.host.verbose.empty());
}

TEST(ReceiptTokens, TrackingTokensTakeTheTableAsMarkupAndHaveNoLgpRef) {
  testing::MailFixture f;
  store::SubmissionRecord s;
  s.SubID = "SUB42";
  s.MailFrom = "Ann & Co";
  s.MailDate = {2006, 3, 5, 14, 7, 0};
  s.LGPRef = "{AB12}";
  // LGP-REF exists only among the receipt tokens, so here it gives "n/a". The unset ReceiptRef
  // gives "....".
  std::string html = "[D^:RECTO]|[D^:SUBDATE]|[D^:LGP-REF]|[D^:LGPREF]|[D^:SUBRECID]|[D^:TRACKDATE]|[D^:TRACKTABLE]";
  UpdateTrackHTMLString(f.server, html, s, "<table><tr><td>x</td></tr></table>");
  EXPECT_EQ(html,
            "Ann &amp; Co|05/03/2006 14:07:00|n/a|{AB12}|....|04/03/2026 05:06:07|"
            "<table><tr><td>x</td></tr></table>");
}

TEST(ReceiptTokens, UnclosedTokenKeepsTheRestAndIsLogged) {
  testing::MailFixture f;
  // With VERBOSE set, the error line is expected to appear in f.host.verbose.
  f.server.mail_client.VERBOSE = true;
  std::string html = "[D^:SUBID] and [D^:RECTO never closed";
  UpdateRecHTMLString(f.server, html, hostile_receipt());
  // The token before the unclosed one is filled; everything from the unclosed "[" onward is kept
  // as written.
  EXPECT_EQ(html, "SUB42 and [D^:RECTO never closed");
  ASSERT_EQ(f.host.verbose.size(), 1u);
  // The line carries "ER:" and the operation's name in capitals.
  EXPECT_NE(f.host.verbose[0].find("ER:UPDATERECHTMLSTRING:"), std::string::npos) << f.host.verbose[0];
}

}  // namespace
}  // namespace vexra::mail
