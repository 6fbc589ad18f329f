// The configuration check, its gate and the configuration mail to the support desk.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "mail/config_check.h"
#include "mail/support_mail.h"
#include "tasks_site.h"

namespace vexra::mail {
namespace {

using testing::TasksSite;

// Every setting the check asks for, the default project with a storage path and the five
// template files.
struct SoundSite : TasksSite {
  // Every setting the check inspects is filled in, so each case below can break exactly one rule.
  SoundSite() {
    insert("KRVDB", "PROJECTBL", {{"Project", "P1"}, {"Path", (dir / "store").string()}});
    auto& g = server.store.general;
    g.DEFAULTPROJECT = "P1";
    g.ATTACHFILEHASDESC = g.SUBFILEHASDESC = g.RegisterInDocvane = true;
    g.SendWebsiteReceipts = g.SendWebSiteResults = true;
    g.ConfirmWebsiteEmail = "portal@example.org";
    g.ConfirmWebsiteName = "Portal";
    g.DvSubIDField = "DVUSER1";
    g.VEXRASUBTABLE = "SUBDETAILS";
    g.SubFrom = "[SUB:APPNAME]";
    g.TEMPDIR = (dir / "temp").string();
    auto& t = server.store.templates;
    int n = 0;
    for (auto* r : {&t.SUBTEMPLATE, &t.SUBRECTEMPLATE, &t.TRACKTEMPLATE, &t.APPROVETEMPLATE, &t.REJECTTEMPLATE}) {
      r->Path = (dir / "templates").string();
      r->FileName = "t" + std::to_string(++n) + ".htm";
      // Existence is what the check tests: an empty file is enough for a template to pass.
      testing::write_file(r->file(), "");  // an empty file exists
    }
  }
  // The report is seeded with "head" to prove the check appends to it rather than replacing it.
  std::vector<std::string> findings(bool expect_pass) {
    std::string report = "head";
    // With true, no support mail is sent; the first test checks sent() stays empty, while
    // SupportMail calls it with false.
    EXPECT_EQ(fnConfigCheck(server, true, report), expect_pass);
    std::vector<std::string> out;
    EXPECT_EQ(report.rfind("head", 0), 0u);
    // Each finding follows a CRLF. For example, "head\r\nA\r\nB" gives at=4, next=7 and
    // substr(6,1)="A"; then at=7, next=npos and substr(9)="B".
    for (std::size_t at = report.find("\r\n"); at != std::string::npos;) {
      std::size_t next = report.find("\r\n", at + 2);
      out.push_back(report.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
      at = next;
    }
    return out;
  }
};

constexpr const char* P = "GENERAL SETTINGS WARNING -";

TEST(ConfigCheck, SoundSettingsFindNothing) {
  SoundSite site;
  EXPECT_TRUE(site.findings(true).empty());
  EXPECT_TRUE(site.logged("Starting Config Check"));
  EXPECT_TRUE(site.logged("Completed Config Check"));
  EXPECT_TRUE(site.sent().empty());
}

TEST(ConfigCheck, EachRuleAndItsKind) {
  struct Case {
    const char* what;
    std::function<void(SoundSite&)> change;
    std::vector<std::string> want;
    bool passes;
  };
  const std::string p = P;
  // Findings are compared as ordered vectors, so the expected order must match the report's order,
  // not the order of the changes. passes is true only where every finding is a warning that does
  // not fail the check.
  const std::vector<Case> cases = {
      {"no default project", [](SoundSite& s) { s.server.store.general.DEFAULTPROJECT.clear(); },
       {p + " Default Project is not set"}, false},
      {"unknown project", [](SoundSite& s) { s.server.store.general.DEFAULTPROJECT = "P9"; },
       {p + " Project does not exist", p + "P9 path is not configured"}, false},
      {"website address",
       [](SoundSite& s) { s.server.store.general.ConfirmWebsiteEmail.clear(); },
       {p + "Website Email Address is blank", p + "Website email address is not set (General settings)"}, false},
      {"warnings only",
       [](SoundSite& s) {
         auto& g = s.server.store.general;
         g.SendWebsiteReceipts = g.SendWebSiteResults = false;
         g.ConfirmWebsiteName.clear();
       },
       {p + "Sending web receipts is disabled", p + "Sending web results is disabled",
        p + "Website name is not set (General settings)"},
       true},
      {"flags and names",
       [](SoundSite& s) {
         auto& g = s.server.store.general;
         g.ATTACHFILEHASDESC = g.SUBFILEHASDESC = g.RegisterInDocvane = false;
         g.DvSubIDField.clear();
         g.VEXRASUBTABLE.clear();
         g.SubFrom.clear();
       },
       {p + "The attachment file has description line should be chcked", p + "The Docvane Sub ID field is blank",
        p + "The Subtable setting is blank", p + "Register into Docvane should be set to enabled",
        p + "The submission file has description line should be chcked", p + "The submission from definition is blank"},
       false},
      {"templates",
       [](SoundSite& s) {
         s.server.store.templates.TRACKTEMPLATE.FileName = "gone.htm";
         // A record reset to its defaults has no file name and is reported missing, just like a
         // file name with no file behind it.
         s.server.store.templates.REJECTTEMPLATE = {};
       },
       {p + "The tracking template is missing", p + "The Reject template is missing"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundSite site;
    c.change(site);
    EXPECT_EQ(site.findings(c.passes), c.want);
    // Each finding is also written to the log, not only to the report.
    for (const auto& f : c.want) EXPECT_TRUE(site.logged(f)) << f;
  }
}

TEST(ConfigCheck, GateLogsTheFailureAndShowsTheReportOnlyInManualMode) {
  SoundSite site;
  EXPECT_TRUE(config_gate(site.server, true));
  site.server.store.general.SubFrom.clear();
  // A start mode of "CHECKALL" counts as an unattended run: the failure is logged with the "ER:"
  // prefix and no message box is shown.
  site.server.run.strStartMode = "CHECKALL";
  EXPECT_FALSE(config_gate(site.server, true));
  EXPECT_TRUE(site.logged("ER:CONFIG CHECK FAILED"));
  EXPECT_TRUE(site.host.boxes.empty());
  // An empty start mode is the manual case, where the report is shown in a box.
  site.server.run.strStartMode.clear();
  EXPECT_FALSE(config_gate(site.server, false));
  EXPECT_TRUE(site.logged("CONFIG CHECK FAILED"));
  ASSERT_EQ(site.host.boxes.size(), 1u);
  // The box holds the heading, a blank line, then each finding, here the single SubFrom finding.
  EXPECT_EQ(site.host.boxes[0].text, std::string(kReportHeading) + "\r\n\r\n" + P +
                                         "The submission from definition is blank");
  EXPECT_EQ(site.host.boxes[0].title, "Vexra Server");
}

TEST(SupportMail, ReportAndMaskedConfigurationAreMailedAndTheScratchFilesGo) {
  SoundSite site;
  site.server.installation.SupportMailAddress = "support@vexra.example";
  site.server.store.general.ReceiptText = "Line one\r\nLine two";
  // The client settings file is attached with only the password value replaced; the other lines
  // keep their content.
  testing::write_file(site.local() / "MAILCLIENT.INI", "[SUBINIT]=\n[PROFILEPASSWORD]=hunter2\n[LOGFILES]=TRUE\n");
  std::string report;
  EXPECT_TRUE(fnConfigCheck(site.server, false, report));

  auto mails = site.sent();
  ASSERT_EQ(mails.size(), 1u);
  const auto& m = mails[0];
  EXPECT_EQ(m.to().at(0).address, "support@vexra.example");
  EXPECT_EQ(m.subject().rfind("Lodgeport Council Config Check -", 0), 0u);
  EXPECT_NE(m.text().find("Vexra Server Check Configuration for Lodgeport Council - 04-03-2026 05:06:07"),
            std::string::npos);
  std::map<std::string, std::string> files;
  for (const auto& a : m.attachments()) files[a.name()] = *a.data();
  ASSERT_EQ(files.count("GENSETREPORT.TXT"), 1u);
  ASSERT_EQ(files.count("MAILCLIENT.INI"), 1u);
  ASSERT_EQ(files.count("RUDPATW.CFG"), 1u);
  EXPECT_EQ(files["MAILCLIENT.INI"], "[SUBINIT]=\n[PROFILEPASSWORD]=****\n[LOGFILES]=TRUE\n");
  const std::string& rep = files["GENSETREPORT.TXT"];
  EXPECT_EQ(rep.rfind("\"Log for=Lodgeport Council\"\r\n\"App Version=", 0), 0u) << rep;
  // A multi-line setting keeps its CRLF inside the quoted "key=value" line.
  EXPECT_NE(rep.find("\"Receipt Text=Line one\r\nLine two\"\r\n"), std::string::npos);
  EXPECT_NE(rep.find("\"Send Website Results=True\"\r\n\"Dv BOS ID Field=\"\r\n"), std::string::npos);
  // Settings such as "Prompt Hour" are left out of the report.
  EXPECT_EQ(rep.find("Prompt Hour"), std::string::npos);
  EXPECT_TRUE(site.logged("Logged in with profile Submissions"));
  EXPECT_TRUE(site.logged("No messages for Submissions"));
  // The mailbox logon made while mailing must clear the in-progress flag when it ends.
  EXPECT_FALSE(site.server.run.check_in_progress);
  // Nothing of the mail is left in the temporary folder.
  std::error_code ec;
  // The temporary folder may not exist at all, or it must be left empty.
  EXPECT_TRUE(!std::filesystem::exists(site.dir / "temp") || std::filesystem::is_empty(site.dir / "temp", ec));
}

TEST(SupportMail, RefusedWhileAMailboxCheckRuns) {
  SoundSite site;
  // While a check runs, the support mail is refused: nothing is sent, the flag is left set, and
  // one ERRORLOG row with SUBID "n/a" is written.
  site.server.run.check_in_progress = true;
  subCreateSupportEmail(site.server, "Lodgeport Support", "support@vexra.example", "body");
  EXPECT_TRUE(site.sent().empty());
  EXPECT_TRUE(site.server.run.check_in_progress);
  auto rows = site.rows("VEXRA", "ERRORLOG");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("ERRORTYPE"), "Config Check");
  EXPECT_EQ(rows[0].text("ERRORACTION"), "Mailbox Check Aborted");
  EXPECT_EQ(rows[0].text("SUBID"), "n/a");
}

TEST(SupportMail, MaskingKeepsOtherLinesAndLineEnds) {
  // Only lines with an "=" and a password-like key are masked. The value and any blanks after "="
  // become "****", and blanks before "=" stay. The bare "password" line is kept, and a final line
  // end is added to the last line.
  EXPECT_EQ(mask_passwords("a=1\r\nDbPassword = x\r\n[PWD]=y\npassword\nb=2"),
            "a=1\r\nDbPassword =****\r\n[PWD]=****\npassword\nb=2\n");
}

}  // namespace
}  // namespace vexra::mail
