/*
 * Runs one start of the server. Main first takes the server folder for logging, takes the
 * single-instance lock, and reads the START and END run values. It then calls FormLoad, which
 * loops over configuration loading until the data set is settled and the user is signed in.
 * FormLoad then loads the mail, template, console and workflow state, starts the services, and
 * runs the job named by the start mode. Main finally closes the databases. The exit code tells
 * apart success, a fatal error, a cancelled sign-in and an instance that is already running.
 */
#include "core/startup.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/files/atomic_file.h"
#include "core/boxes.h"
#include "core/data_sets.h"
#include "core/databases.h"
#include "core/dialogs.h"
#include "core/installation_settings.h"
#include "core/instance_lock.h"
#include "core/local_config.h"
#include "core/pending.h"
#include "core/run_options.h"
#include "core/schema_upkeep.h"
#include "core/server.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "console/tracking_columns.h"
#include "mail/error_report.h"
#include "mail/mailbox_check.h"
#include "store/doc_defaults.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/mailbox_settings.h"
#include "store/start_services.h"
#include "store/templates.h"
#include "store/workflow_rules.h"

namespace fs = std::filesystem;

namespace vexra::core {

namespace {

std::string user_name(const Server& server) {
  // The environment snapshot is checked first, so a test's values win. The password database is
  // used only when all three names are empty.
  for (const char* v : {"USERNAME", "USER", "LOGNAME"}) {
    std::string u = server.getenv(v);
    if (!u.empty()) return u;
  }
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return "";
}

void write_close_dat(Server& server) {
  std::ostringstream s;
  // The file holds a long time stamp line, then the command line between '=' marks.
  s << long_stamp(server.now()) << '\n' << "Command Line =" << server.run.command_line << "=" << '\n';
  // The atomic write means a reader never sees a half-written CLOSE.DAT. A failure is only logged.
  auto st = platform::files::write_file_atomic(fs::path(server.local.LocalPath) / "CLOSE.DAT", s.str());
  if (!st.ok()) log_failure(server, "CLOSE.DAT", st.error());
}

// The first log lines come before the configuration is read; take the server folder from the
// configuration file (read only) so that they land in the same daily log as the rest.
void peek_server_folder(Server& server) {
  // Only the server folder is taken; a failed read leaves CentralPath as it was and logs nothing.
  auto lines = read_local_config_lines(local_config_file(server));
  if (lines.ok()) server.local.CentralPath = lines->central;
}

void dispatch(Server& server) {
  // Start modes are compared exactly. An unknown or empty mode runs no job, which is the case for
  // a manual start.
  const std::string& job = server.run.strStartMode;
  if (job == "CHECKSUBS") {
    mail::subCheckMailBox(server, "SUBMISSION");
  } else if (job == "CHECKALL") {
    mail::FullCheck(server);
  } else if (job == "CHECKTRACKING") {
    mail::subCheckMailBox(server, "TRACKING");
  } else if (job == "CHECKCHASE") {
    CHECKCHASING(server);
  } else if (job == "CHECKTASK") {
    PerformVexraTask(server);
  } else if (job == "UPDATEID") {
    // The UPDATEIDFROM and UPDATEIDTO values were trimmed by FormLoad. The result code is handed
    // straight to subSaveUpdateResult.
    int result = fnUpdateID(server, "COMM-LINE", server.run.update_id_from, server.run.update_id_to);
    subSaveUpdateResult(server, result);
  }
}

}  // namespace

// argv[0] is skipped and the arguments are joined with single spaces and no quoting. For example,
// {"vexra", "START=CHECKALL", "END=AUTO"} gives "START=CHECKALL END=AUTO".
std::string join_command_line(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) out += ' ';
    out += argv[i];
  }
  return out;
}

int FormLoad(Server& server) {
  RunState& run = server.run;
  run.blnPaymentTemplate = false;
  run.blnClosingByCode = false;
  run.blnServerRunning = true;
  // Only the exact value "TRUE" turns testing on, and nothing here turns it off.
  if (GetRunValue(server, "TESTING") == "TRUE") run.blnTesting = true;

  bool signed_in = false;
  for (;;) {
    // Configuration entry point: a data-set switch comes back here.
    if (auto st = LoadInstallationSettings(server); !st.ok()) {
      log_failure(server, "LoadInstallationSettings", st.error());
      return kExitFatal;
    }
    if (!LoadLocalConfig(server).ok()) return kExitFatal;
    log_line(server, "Running for windows user:" + user_name(server));
    if (!InitVexra(server).ok()) return kExitFatal;

    std::string dataset = GetRunValue(server, "DATASET");
    // strCurrentDataSet is set before continue, so on the next pass the same DATASET value matches
    // and the loop does not switch again.
    if (!dataset.empty() && dataset != run.strCurrentDataSet) {
      auto st = fnSwitchDataSet(server, dataset);
      if (!st.ok()) {
        // Running the job against the previous installation would file into the wrong place.
        log_failure(server, "fnSwitchDataSet", st.error());
        return kExitFatal;
      }
      run.strCurrentDataSet = dataset;
      // The databases are closed so that the next pass reopens them against the new data set's
      // configuration.
      CloseAllDatabases(server);
      CloseVexraDB(server);
      run.blnDataSetChanged = false;
      continue;
    }

    run.update_id_from = Trim(GetRunValue(server, "UPDATEIDFROM"));
    run.update_id_to = Trim(GetRunValue(server, "UPDATEIDTO"));
    // The edition is forced after InitVexra, so any edition read from configuration is replaced
    // for the rest of the run.
    server.local.Edition = "VEXRASERVER";

    if (run.strStartMode.empty()) {
      log_line(server, "Request to start in manual mode");
      signed_in = fnManagerLogin(server);
      // The manual sign-in can switch the data set itself. In that case, everything is reloaded
      // from the top before the sign-in result is used.
      if (run.blnDataSetChanged) {
        CloseAllDatabases(server);
        CloseVexraDB(server);
        run.blnDataSetChanged = false;
        continue;
      }
    } else {
      // Command-line starts need no sign-in.
      signed_in = true;
    }
    break;
  }

  if (!signed_in) {
    write_close_dat(server);
    run.blnClosingByCode = true;
    run.blnServerRunning = false;
    return kExitSignInCancelled;
  }

  store::LoadMailClientSettings(server);
  // Verbose display turns on from either the run value or the mail client setting. The three lines
  // after it can only turn their settings one way, each from an exact "TRUE" or "FALSE".
  if (GetRunValue(server, "VERBOSE") == "TRUE" || server.mail_client.VERBOSE) {
    run.blnVerboseShown = true;
  }
  if (GetRunValue(server, "UNIQUE") == "FALSE") server.mail_client.UNIQUEGUID = false;
  if (GetRunValue(server, "SINGLEPROFILE") == "TRUE") server.mail_client.SINGLEPROFILE = true;
  if (GetRunValue(server, "LOGFILES") == "FALSE") server.mail_client.LOGFILES = false;

  store::LoadAllTemplates(server);
  store::LoadGeneralSettings(server);
  console::subCheckSubLogPPRef(server);
  console::subLoadTrackingColumns(server);
  store::ReadDvDefaults(server);
  // The settings tab's starting page belongs to the console.
  subInitTree(server);
  store::LoadConsoleMailSettings(server);
  store::LoadSubFields(server, server.store.SubFieldMap);
  store::LoadAttachFields(server, server.store.AttachFieldMap);
  store::LoadAllWorkflowRules(server);
  subInitStatusGrid(server);
  store::StartServices(server);
  // The main window is the console's page: there is nothing to centre.
  subSetHelpText(server);
  // Makes sure the WORKFLOWENTRIES table has a COMMENT text field of 255 characters, then allows
  // it to hold zero-length values. The field must exist before its property can be set, hence the
  // order.
  fnDoesFieldExist(server, "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, true, 3);
  fnSetFieldProperty(server, "MAIN", "WORKFLOWENTRIES", "COMMENT", "Jet OLEDB:Allow Zero Length", true);

  if (!run.strStartMode.empty()) {
    log_line(server, "Vexra Server Running from command line:" + run.strStartMode);
  }
  dispatch(server);
  return kExitOk;
}

int Main(Server& server) {
  // The error log mails its reports through the mail module.
  server.store.send_error_mail = mail::SendErrorMail;
  peek_server_folder(server);
  log_line(server, "Starting for user:" + user_name(server), true);

  // The lock object lives until Main returns, so it covers the whole run, including the closing
  // steps. A busy lock means another instance holds it.
  auto lock = InstanceLock::acquire(local_config_folder(server) / "vexra.lock");
  if (!lock.ok()) {
    if (lock.error().code == Errc::busy) {
      log_line(server, "Vexra Server Couldnt run as it was already running", true);
      return kExitAlreadyRunning;
    }
    log_failure(server, "MAIN", lock.error());
    return kExitFatal;
  }

  // These must be read before FormLoad, which picks manual or command-line mode from strStartMode.
  server.run.strStartMode = GetRunValue(server, "START");
  server.run.strEndMode = GetRunValue(server, "END");
  server.run.blnServerRunning = true;

  int status = FormLoad(server);
  if (status == kExitOk) {
    std::string end = server.run.strEndMode;
    // END is compared case-insensitively, unlike the exact START modes.
    for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (end == "AUTO") {
      server.run.blnClosingByCode = true;
    } else if (!server.host.interactive()) {
      log_line(server, "Main window closed: no console in an unattended run");
    }
    // The main window's unload.
    server.run.blnServerRunning = false;
    // Pumping the host after blnServerRunning is cleared lets queued window work see that the
    // server has stopped.
    server.host.pump();
  }

  // CloseVexraDB and CloseAllDatabases run after every outcome of FormLoad. The spooler wait
  // happens only after a successful run with CHECKSPOOLER set.
  CloseVexraDB(server);
  server.run.blnVerboseShown = false;
  if (status == kExitOk && server.mail_client.CHECKSPOOLER) SpoolerWait(server);
  CloseAllDatabases(server);
  return status;
}

}  // namespace vexra::core
