// Result mails: the filled result document attached, the website told, and every result
// logged, sent or not.
#include <gtest/gtest.h>

#include "tasks/result_mail.h"
#include "tasks_site.h"

namespace vexra::tasks {
namespace {

using testing::DecidedSite;

// With SendWebSiteResults on, one approval produces two mails. The test does not rely on their
// order: it tells them apart by recipient address and then by comparing the addresses of the two
// references.
TEST(SendResult, ApprovalWithWebsiteResultsMailsBothAndMarksTheSubmissionComplete) {
  DecidedSite site;
  site.submission("SUB1", "ann@example.org");
  // This flag adds the second mail to ConfirmWebsiteEmail and the WEBRECEIPT row. It also changes
  // what ResultComment holds; the SUB2 test, which leaves the flag off, gets a single mail.
  site.server.store.general.SendWebSiteResults = true;

  EXPECT_TRUE(SendResult(site.server, "SUB1", "approved"));

  auto mails = site.sent();
  ASSERT_EQ(mails.size(), 2u);
  const auto& applicant = mails[0].to().at(0).address == "ann@example.org" ? mails[0] : mails[1];
  const auto& website = &applicant == &mails[0] ? mails[1] : mails[0];
  EXPECT_EQ(applicant.subject(), "Lodgeport Council - Approval of SUB1");
  // The body is the organisation name, a CRLF, and then ApproveText with both [SUBID] and [subid]
  // replaced, so placeholders match whatever their case.
  EXPECT_NE(applicant.text().find("Lodgeport Council\r\nSUB1 is approved; again SUB1."), std::string::npos)
      << applicant.text();
  ASSERT_EQ(applicant.attachments().size(), 1u);
  // The expected name joins the SubID, "_ACCEPTANCE" and the approval template's ".HTM" extension.
  EXPECT_EQ(applicant.attachments()[0].name(), "SUB1_ACCEPTANCE.HTM");
  const std::string doc = *applicant.attachments()[0].data();
  // In approve.htm, [D^:SUBID] becomes SUB1 and [D^:RECTO] becomes the MailFrom "Ann Lee".
  // [D_:LGPREF] yields the LGPRef "{SUB1-REF}" unchanged.
  EXPECT_NE(doc.find("<p>SUB1 approved for Ann Lee ({SUB1-REF})</p>"), std::string::npos) << doc;
  // The signer "Clerk & Co", seeded in WORKFLOWENTRIES, shows that filled values are HTML-escaped.
  EXPECT_NE(doc.find("Clerk &amp; Co"), std::string::npos) << doc;  // the sign-off table
  EXPECT_EQ(website.to().at(0).address, "portal@example.org");
  // The website mail's subject is the submission's LGPRef. Its body carries the same status line
  // that the WEBRECEIPT and RESULTSLOG rows store.
  EXPECT_EQ(website.subject(), "{SUB1-REF}");
  EXPECT_NE(website.text().find("StatusID=4"), std::string::npos);

  auto web = site.rows("VEXRA", "WEBRECEIPT");
  ASSERT_EQ(web.size(), 1u);
  EXPECT_EQ(web[0].text("WebRecSubject"), "StatusID=4");
  // The receipt row stores the website address with an "SMTP:" prefix.
  EXPECT_EQ(web[0].text("WebRecEmail"), "SMTP:portal@example.org");
  auto sub = site.submission_row("SUB1");
  EXPECT_TRUE(sub.flag("SubApproved"));
  // An approval sets both SubApproved and SubComplete on the SUBMISSIONLOG row.
  EXPECT_TRUE(sub.flag("SubComplete"));
  auto results = site.rows("VEXRA", "RESULTSLOG");
  ASSERT_EQ(results.size(), 1u);
  // With website results on, ResultComment holds the website status line rather than ApproveText.
  // TYPE "AP" marks an approval.
  EXPECT_EQ(results[0].text("ResultComment"), "StatusID=4");
  EXPECT_EQ(results[0].text("TYPE"), "AP");
  EXPECT_EQ(results[0].text("ResultEmail"), "ann@example.org");
}

// The submission starts approved, and the rejection clears SubApproved. The result word is matched
// whatever its case, as "REJECTED" here and "approved" above show.
TEST(SendResult, RejectionWithoutWebsiteResultsStillStoresTheDecision) {
  DecidedSite site;
  site.submission("SUB2", "ann@example.org", /*approved=*/true);

  EXPECT_TRUE(SendResult(site.server, "SUB2", "REJECTED"));

  auto mails = site.sent();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].subject(), "Lodgeport Council - Rejection of SUB2");
  ASSERT_EQ(mails[0].attachments().size(), 1u);
  const std::string doc = *mails[0].attachments()[0].data();
  EXPECT_NE(doc.find("<p>SUB2 refused</p>"), std::string::npos);
  // [D^:NOSUCH] in reject.htm names no known field, so it is filled with "n/a" rather than left in
  // place.
  EXPECT_NE(doc.find("n/a"), std::string::npos);  // a token of no known name
  EXPECT_TRUE(site.logged("Attaching file "));
  EXPECT_FALSE(site.submission_row("SUB2").flag("SubApproved"));
  EXPECT_FALSE(site.submission_row("SUB2").flag("SubComplete"));
  EXPECT_TRUE(site.rows("VEXRA", "WEBRECEIPT").empty());
  auto results = site.rows("VEXRA", "RESULTSLOG");
  ASSERT_EQ(results.size(), 1u);
  // Without website results, ResultComment is RejectText after substitution. TYPE is "RE".
  EXPECT_EQ(results[0].text("ResultComment"), "SUB2 is refused.");
  EXPECT_EQ(results[0].text("TYPE"), "RE");
}

TEST(SendResult, DeletionNoticeCarriesNoDocument) {
  DecidedSite site;
  site.submission("SUB3", "ann@example.org");
  EXPECT_TRUE(SendResult(site.server, "SUB3", "Deleted"));
  auto mails = site.sent();
  ASSERT_EQ(mails.size(), 1u);
  // A deletion uses a fixed subject joined to the SubID with no space. No template is used, so
  // there is no attachment and TYPE stays empty.
  EXPECT_EQ(mails[0].subject(), "Application manually DeletedSUB3");
  EXPECT_TRUE(mails[0].attachments().empty());
  auto results = site.rows("VEXRA", "RESULTSLOG");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text("TYPE"), "");
}

// Each of the four calls returns false before anything is mailed or logged to RESULTSLOG. The
// cases are an empty result, two near misses of accepted words, and a SubID with no submission.
// Each call writes one ERRORLOG row, which gives the count of four.
TEST(SendResult, UnknownResultsAndSubmissionsAreRefusedAndNothingIsMailed) {
  DecidedSite site;
  site.submission("SUB4", "ann@example.org");
  for (const auto& [sub, result] : std::vector<std::pair<std::string, std::string>>{
           {"SUB4", ""}, {"SUB4", "APROVED"}, {"SUB4", "DELETE"}, {"SUB99", "APPROVED"}}) {
    SCOPED_TRACE(sub + " " + result);
    EXPECT_FALSE(SendResult(site.server, sub, result));
  }
  EXPECT_TRUE(site.sent().empty());
  EXPECT_TRUE(site.rows("VEXRA", "RESULTSLOG").empty());
  EXPECT_TRUE(site.logged("ERR:Task relating to unknown SubID SUB99"));
  EXPECT_EQ(site.error_log().size(), 4u);
}

TEST(SendResult, AMailThatDoesNotGoOutIsLoggedAsNotSent) {
  DecidedSite site;
  site.submission("SUB5", "not an address");
  // The invalid address makes the send fail and SendResult return false. The RESULTSLOG row is
  // still written with "NOT SENT: " after a CRLF, and SubApproved is still set. The last ERRORLOG
  // entry starts with the not-sent text.
  EXPECT_FALSE(SendResult(site.server, "SUB5", "APPROVED"));
  EXPECT_TRUE(site.sent().empty());
  auto results = site.rows("VEXRA", "RESULTSLOG");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0].text("ResultComment").find("\r\nNOT SENT: "), std::string::npos);
  EXPECT_TRUE(site.submission_row("SUB5").flag("SubApproved"));
  auto errors = site.error_log();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().rfind("Result mail not sent: ", 0), 0u) << errors.back();
}

TEST(SendResult, MissingTemplateSendsTheMailWithoutItsDocument) {
  DecidedSite site;
  site.submission("SUB6", "ann@example.org");
  // A template file missing from disk does not stop the mail. It goes out without the document,
  // and SendResult still returns true.
  site.server.store.templates.APPROVETEMPLATE.FileName = "gone.htm";
  EXPECT_TRUE(SendResult(site.server, "SUB6", "APPROVED"));
  auto mails = site.sent();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_TRUE(mails[0].attachments().empty());
}

}  // namespace
}  // namespace vexra::tasks
