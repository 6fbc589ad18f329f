/*
 * Checks the general settings, the default project and the five template files, and sends each
 * problem both to the status log and into a report text the caller owns. fnConfigCheck tests every
 * item without stopping early. Each problem goes through one lambda that adds the finding prefix,
 * and only a mandatory item turns the result false. Unless no_mail is set, it also sends a support
 * mail, whatever it found. config_gate runs the check without mail, logs a failure and shows the
 * report only when no start mode is set.
 */
#include "mail/config_check.h"

#include <optional>

#include "mail/support_mail.h"
#include "core/boxes.h"
#include "core/file_routines.h"
#include "core/status_log.h"
#include "core/time_text.h"
#include "docreg/projects.h"
#include "mail/server.h"

namespace vexra::mail {

namespace {

// This separator goes before each finding, so the report keeps one finding per line.
constexpr const char* kCrLf = "\r\n";

// One row of the settings table: failed is worked out when the array is built, and mandatory
// decides whether that failure fails the whole check.
struct SettingRule {
  bool failed;
  const char* text;
  bool mandatory;
};

}  // namespace

void subAddConfigMessage(const core::LogContext& ctx, std::string& report, const std::string& message) {
  core::log_line(ctx, message);
  report += kCrLf + message;
}

bool fnConfigCheck(mail::Server& server, bool no_mail, std::string& report) {
  core::log_line(server, "Starting Config Check");
  bool passed = true;
  const auto finding = [&](const std::string& text, bool mandatory) {
    subAddConfigMessage(server, report, kFindingPrefix + text);
    if (mandatory) passed = false;
  };

  const auto& g = server.store.general;
  if (g.DEFAULTPROJECT.empty()) {
    finding(" Default Project is not set", true);
  } else {
    auto project = docreg::GetProjectInfo(server, g.DEFAULTPROJECT);  // shows its own failure
    // A failed look-up counts as a missing project; the look-up has already logged its own
    // failure.
    const std::optional<docreg::ProjectInfo> info = project ? *project : std::nullopt;
    if (!info) finding(" Project does not exist", true);
    // With no project found both findings appear, since !info also meets the path test: for
    // DEFAULTPROJECT "P1" the report gains "Project does not exist" and "P1 path is not
    // configured".
    if (!info || info->Path.empty()) finding(g.DEFAULTPROJECT + " path is not configured", true);
  }

  const SettingRule rules[] = {
      {!g.ATTACHFILEHASDESC, "The attachment file has description line should be chcked", true},
      {g.ConfirmWebsiteEmail.empty(), "Website Email Address is blank", true},
      {g.DvSubIDField.empty(), "The Docvane Sub ID field is blank", true},
      {g.VEXRASUBTABLE.empty(), "The Subtable setting is blank", true},
      {!g.RegisterInDocvane, "Register into Docvane should be set to enabled", true},
      {!g.SendWebsiteReceipts, "Sending web receipts is disabled", false},
      {!g.SendWebSiteResults, "Sending web results is disabled", false},
      {g.ConfirmWebsiteEmail.empty(), "Website email address is not set (General settings)", false},
      {g.ConfirmWebsiteName.empty(), "Website name is not set (General settings)", false},
      {!g.SUBFILEHASDESC, "The submission file has description line should be chcked", true},
      {g.SubFrom.empty(), "The submission from definition is blank", true},
  };
  // Every rule is tested, so one run reports all blank settings; a blank ConfirmWebsiteEmail
  // matches two rows and gives two findings, one of them mandatory.
  for (const auto& rule : rules) {
    if (rule.failed) finding(rule.text, rule.mandatory);
  }

  // Each template is looked for where the jobs read it.
  const auto& t = server.store.templates;
  const std::pair<const store::TemplateRecord*, const char*> templates[] = {
      {&t.SUBTEMPLATE, "The submission template is missing"},
      {&t.SUBRECTEMPLATE, "The receipt template is missing"},
      {&t.TRACKTEMPLATE, "The tracking template is missing"},
      {&t.APPROVETEMPLATE, "The Approval template is missing"},
      {&t.REJECTTEMPLATE, "The Reject template is missing"},
  };
  for (const auto& [record, text] : templates) {
    if (!core::fnFileExists(record->file())) finding(text, true);
  }

  // The support mail does not depend on passed; a blank support address is only logged and does
  // not fail the check.
  if (!no_mail) {
    const std::string& to = server.installation.SupportMailAddress;
    if (to.empty()) {
      core::log_error_line(server, "fnConfigCheck:no SupportMailAddress is set: the configuration mail is not sent");
    } else {
      subCreateSupportEmail(server, "Lodgeport Support", to,
                            "Vexra Server Check Configuration for " + server.installation.OrganisationName + " - " +
                                core::format_local(server.now(), "%d-%m-%Y %H:%M:%S"));
    }
  }
  core::log_line(server, "Completed Config Check");
  return passed;
}

bool config_gate(mail::Server& server, bool failure_is_error) {
  // The heading ends in CRLF and each finding starts with one, so a blank line separates the
  // heading from the first finding.
  std::string report = std::string(kReportHeading) + kCrLf;
  // no_mail is true here, so the gate never sends the support mail; on success the report is
  // dropped unseen.
  if (fnConfigCheck(server, true, report)) return true;
  if (failure_is_error) {
    core::log_error_line(server, "CONFIG CHECK FAILED");
  } else {
    core::log_line(server, "CONFIG CHECK FAILED");
  }
  // With a start mode set the report reaches only the log.
  if (server.run.strStartMode.empty()) {
    core::show_box(server.host, report, platform::ui::Icon::none, core::Server::kProductName);
  }
  return false;
}

}  // namespace vexra::mail
