// Details of the e-submission road that a whole check shows: the website confirmation's
// lines, a mail without a sender address, and the one rule by which template files are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"

namespace vexra::intake {
namespace {

using testing::esubmission_raw;
using testing::Stack;

class RoadDetails : public testing::RoadSite {
 protected:
  void check() { mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server)); }
  std::string sublog(const std::string& sub_id, const std::string& column) {
    auto r = rows("VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {sub_id});
    return r.size() == 1 ? r[0].text(column) : "(no row)";
  }
  static std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
  }
  int error_lines(const std::string& text) {
    const std::string log = f_.daily_log(), needle = "ER:" + text;
    int n = 0;
    for (auto p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) ++n;
    return n;
  }
};

TEST_P(RoadDetails, WebsiteConfirmationCarriesTheStatusLineAlone) {
  const std::string portal = "portal." + f_.dir.path().filename().string() + "@example.org";
  auto& g = f_.server.store.general;
  g.SendWebsiteReceipts = true;
  g.ConfirmWebsiteName = "Portal";
  g.ConfirmWebsiteEmail = portal;
  deliver(esubmission_raw("{W1}", testing::complete_parts("{W1}", "AB1 2CD", applicant_)));
  check();
  auto sent = sent_containing(portal);
  ASSERT_EQ(sent.size(), 1u);
  const std::string text = without_cr(sent[0]);
  EXPECT_NE(text.find("Northshire Council\nStatusID=3"), std::string::npos) << text;
  EXPECT_EQ(text.find("Northshire Council\n\n"), std::string::npos) << "no empty line before the status";
}

// No readable sender address: the sender's name stands in for it, and the mail is not
// registered.
TEST_P(RoadDetails, MailWithoutSenderAddressFallsBackToTheNameAndIsNotRegistered) {
  std::string raw = esubmission_raw("{S1}", testing::complete_parts("{S1}", "AB1 2CD", applicant_));
  const std::string from = "From: Jo Bloggs <jo@example.org>";
  raw.replace(raw.find(from), from.size(), "From: Jo Bloggs <>");
  deliver(raw);
  check();
  EXPECT_EQ(error_lines("COULDN'T FIND SENDER EMAIL ADDRESS. TRYING SENDER NAME"), 2);
  EXPECT_EQ(sublog("SUB1", "MailAddress"), "Jo Bloggs");
  EXPECT_EQ(sublog("SUB1", "ReceiptRef"), kNotRegistered);
  EXPECT_TRUE(rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ?", {"SUB1"}).empty());
  EXPECT_EQ(count_in(kFailureFolder), 1u);
  EXPECT_TRUE(sent_containing(applicant_).empty());
}

// A template Path without its trailing "/" finds the workbook blank as it finds the receipt.
TEST_P(RoadDetails, TemplatePathWithoutItsSeparatorFindsEveryTemplate) {
  auto& t = f_.server.store.templates;
  for (auto* rec : {&t.SUBTEMPLATE, &t.SUBRECTEMPLATE}) {
    ASSERT_EQ(rec->Path.back(), '/');
    rec->Path.pop_back();
  }
  deliver(esubmission_raw("{P1}", testing::complete_parts("{P1}", "AB1 2CD", applicant_)));
  check();
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
  EXPECT_EQ(rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ?", {"SUB1"}).size(), 4u);
  EXPECT_EQ(sent_containing(applicant_).size(), 1u);
}

// Attachment names with letters past ASCII, one in RFC 2231 form and one as raw UTF-8 in the
// header, named by a list written in UTF-8: the list finds both and the submission is filed.
TEST_P(RoadDetails, ListInUtf8FindsAttachmentsWithNonAsciiNames) {
  const std::string jpg = "EELANAL\xC3\x9C\xC3\x9CSI P\xC3\x84RING.JPG", pdf = "Plaan \xC3\x95ue.pdf";
  insert("DESKTOP", "AppsTable", {{"EXT", ".JPG"}, {"TYPE", "VIEW"}, {"AppName", "Viewer"}});
  std::string raw = esubmission_raw(
      "{U1}", {{"{U1}.CSV", testing::detail_csv("AB1 2CD", applicant_)},
               {"{U1}.INV", jpg + ",101,01,A,Eelanal\xC3\xBC\xC3\xBCs\r\n" + pdf + ",102,01,A,Plaan\r\n"},
               {jpg, "\xFF\xD8\xFF\xE0 photo"},
               {pdf, "%PDF-1.4 plan"}});
  const std::string quoted = "filename=\"" + pdf + "\"";
  raw.replace(raw.find(quoted), quoted.size(), "filename*=UTF-8''Plaan%20%C3%95ue.pdf");
  deliver(raw);
  check();
  EXPECT_EQ(count_in(kSuccessFolder), 1u);
  EXPECT_EQ(count_in(kFailureFolder), 0u);
  EXPECT_FALSE(logged("not carried by the mail") || logged("NOT CARRIED BY THE MAIL"));
  auto docs = rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ?", {"SUB1"});
  EXPECT_EQ(docs.size(), 3u);  // the two listed files and the submission's workbook
  std::vector<std::string> titles;
  for (const auto& d : docs) titles.push_back(d.text("TITLE"));
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Eelanal\xC3\xBC\xC3\xBCs"), titles.end());
  EXPECT_EQ(sent_containing(applicant_).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stacks, RoadDetails, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "MaildirSQLite" : "ImapPostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
