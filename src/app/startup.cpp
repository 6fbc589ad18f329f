#include "app/startup.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/atomic_file.h"
#include "core/boxes.h"
#include "core/data_sets.h"
#include "core/databases.h"
#include "core/dialogs.h"
#include "core/installation_settings.h"
#include "core/instance_lock.h"
#include "core/local_config.h"
#include "app/assembly.h"
#include "app/jobs.h"
#include "app/console_web.h"
#include "app/work_thread.h"
#include "core/run_options.h"
#include "core/schema_upkeep.h"
#include "app/server.h"
#include "console/sign_in.h"
#include "console/status_bar.h"
#include "docreg/document_removal.h"
#include "platform/text/case.h"
#include "core/time_text.h"
#include "store/attach_log.h"
#include "store/tracking_columns.h"
#include "store/doc_defaults.h"
#include "store/mail_client_settings.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/mailbox_settings.h"
#include "store/start_services.h"
#include "store/templates.h"
#include "store/workflow_rules.h"
#include "store/setting_indexes.h"

namespace fs = std::filesystem;

namespace vexra::app {

using platform::text::trim_blanks;

namespace {

// A manual start without a console: nobody can sign in.
class NoSignInWindow : public console::SignInWindow {
 public:
  console::SignInAttempt wait(const console::SignInForm&) override { return {}; }
  void refused(const std::string&) override {}
  void closed(bool, const std::string&) override {}
};

bool sign_in(Server& server) {
  if (server.console) return console::fnManagerLogin(server, server.console->sign_in());
  core::log_line(server, "No console to sign in on");
  NoSignInWindow none;
  return console::fnManagerLogin(server, none);
}

std::string user_name(const Server& server) {
  for (const char* v : {"USERNAME", "USER", "LOGNAME"}) {
    std::string u = server.getenv(v);
    if (!u.empty()) return u;
  }
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return "";
}

void write_close_dat(Server& server) {
  std::ostringstream s;
  s << core::long_stamp(server.now()) << '\n' << "Command Line =" << server.run.command_line << "=" << '\n';
  auto st = platform::files::write_file_atomic(fs::path(server.local.LocalPath) / "CLOSE.DAT", s.str());
  if (!st.ok()) core::log_failure(server, "CLOSE.DAT", st.error());
}

// The first log lines come before the configuration is read; take the server folder from the
// configuration file (read only) so that they land in the same daily log as the rest.
void peek_server_folder(Server& server) {
  auto lines = core::read_local_config_lines(core::local_config_file(server));
  if (lines.ok()) server.local.CentralPath = lines->central;
}

// One lock in the configuration folder and one in the server folder: two configurations
// that share an installation (two workstations) must not run its jobs at once.
Result<std::vector<core::InstanceLock>> acquire_instance_locks(Server& server) {
  std::vector<fs::path> files{core::local_config_folder(server) / "vexra.lock"};
  std::error_code ec;
  // A missing server folder is reported by the start-up itself; the lock never makes one.
  const fs::path central = server.local.CentralPath;
  if (!central.empty() && fs::is_directory(central, ec) &&
      !fs::equivalent(central, core::local_config_folder(server), ec)) {
    files.push_back(central / "vexra.lock");
  }
  std::vector<core::InstanceLock> held;
  for (const auto& f : files) {
    auto lock = core::InstanceLock::acquire(f);
    if (!lock) return lock.error();
    held.push_back(std::move(*lock));
  }
  return held;
}

void settle_removals(Server& server) {
  auto removals = docreg::FinishRemovals(server);
  if (removals.settled > 0) {
    core::log_line(server, "Removals left unfinished by an earlier run settled: " + std::to_string(removals.settled),
                   true);
  }
  if (removals.failed) core::log_failure(server, "FinishRemovals", *removals.failed);
}

int dispatch(Server& server) {
  const Job* job = find_job(server.run.strStartMode);
  if (!job) return kExitOk;
  switch (run_job(server, *job)) {
    case JobOutcome::unreachable:
      return kExitUnreachable;
    case JobOutcome::misconfigured:
      return kExitFatal;
    case JobOutcome::done:
      break;
  }
  return kExitOk;
}

}  // namespace

std::string join_command_line(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) out += ' ';
    out += argv[i];
  }
  return out;
}

int FormLoad(Server& server) {
  core::RunState& run = server.run;
  run.blnPaymentTemplate = false;
  run.blnClosingByCode = false;
  run.blnServerRunning = true;
  if (core::GetRunValue(server, "TESTING") == "TRUE") run.blnTesting = true;

  bool signed_in = false;
  for (;;) {
    // Configuration entry point: a data-set switch comes back here.
    if (auto st = core::LoadInstallationSettings(server); !st.ok()) {
      core::log_failure(server, "LoadInstallationSettings", st.error());
      return kExitFatal;
    }
    if (!core::LoadLocalConfig(server).ok()) return kExitFatal;
    if (auto st = core::check_daily_log(server); !st.ok()) {
      core::log_failure(server, "LoadLocalConfig", st.error());
      return kExitFatal;
    }
    core::log_line(server, "Running for windows user:" + user_name(server));
    if (!core::InitVexra(server).ok()) return kExitFatal;

    std::string dataset = core::GetRunValue(server, "DATASET");
    if (!dataset.empty() && dataset != run.strCurrentDataSet) {
      auto st = core::fnSwitchDataSet(server, dataset);
      if (!st.ok()) {
        // Running the job against the previous installation would file into the wrong place.
        // fnSwitchDataSet has reported why in its box.
        return kExitFatal;
      }
      run.strCurrentDataSet = dataset;
      core::CloseAllDatabases(server);
      core::CloseVexraDB(server);
      run.blnDataSetChanged = false;
      continue;
    }

    // A document removal that an earlier run left part-way is settled before anything reads
    // the register; a data set picked at the sign-in comes back here for its own.
    settle_removals(server);

    run.update_id_from = trim_blanks(core::GetRunValue(server, "UPDATEIDFROM"));
    run.update_id_to = trim_blanks(core::GetRunValue(server, "UPDATEIDTO"));
    server.local.Edition = "VEXRASERVER";

    if (run.strStartMode.empty()) {
      core::log_line(server, "Request to start in manual mode");
      // Whatever else listens on the console's address would be where the operator signs
      // in: the start ends. A console that cannot listen otherwise leaves the sign-in
      // window unreachable, which counts as cancelled.
      if (server.console) {
        if (auto st = server.console->listen(); !st.ok() && st.error().code == Errc::busy) {
          core::log_failure(server, "Console", st.error());
          return kExitFatal;
        }
      }
      signed_in = sign_in(server);
      if (run.blnDataSetChanged) {
        core::CloseAllDatabases(server);
        core::CloseVexraDB(server);
        run.blnDataSetChanged = false;
        continue;
      }
    } else {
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
  if (core::GetRunValue(server, "VERBOSE") == "TRUE" || server.mail_client.VERBOSE) {
    run.blnVerboseShown = true;
  }
  if (core::GetRunValue(server, "UNIQUE") == "FALSE") server.mail_client.UNIQUEGUID = false;
  if (core::GetRunValue(server, "SINGLEPROFILE") == "TRUE") server.mail_client.SINGLEPROFILE = true;
  if (core::GetRunValue(server, "LOGFILES") == "FALSE") server.mail_client.LOGFILES = false;

  store::LoadAllTemplates(server);
  store::LoadGeneralSettings(server);
  if (run.end_requested) return kExitFatal;
  store::subCheckSubLogPPRef(server);
  store::ensure_attach_log_doctype(server);
  store::subLoadTrackingColumns(server);
  store::ReadDvDefaults(server);
  // The tree is the page's own (console/tree.h).
  store::LoadConsoleMailSettings(server);
  store::LoadSubFields(server, server.store.SubFieldMap);
  store::LoadAttachFields(server, server.store.AttachFieldMap);
  store::LoadAllWorkflowRules(server);
  console::subInitStatusGrid(server);
  store::StartServices(server);
  if (!start_gateway(server).ok()) return kExitFatal;
  // The main window is the console's page: there is nothing to centre, and no window to keep
  // on top; the help text is the page's, from console/view_state.h.
  core::fnDoesFieldExist(server, "MAIN", "WORKFLOWENTRIES", "COMMENT", "STRING", 255, true, 3);
  core::fnSetFieldProperty(server, "MAIN", "WORKFLOWENTRIES", "COMMENT", "Jet OLEDB:Allow Zero Length", true);
  core::UpdateIndexes(server);
  store::UpdateSettingIndexes(server);

  if (!run.strStartMode.empty()) {
    core::log_line(server, "Vexra Server Running from command line:" + run.strStartMode);
  }
  return dispatch(server);
}

namespace {

// Start-up to the end of the load handler, on the work thread. The lock is kept for the run.
int start_run(Server& server, std::vector<core::InstanceLock>& held) {
  connect_subsystems(server);
  peek_server_folder(server);
  core::log_line(server, "Starting for user:" + user_name(server), true);

  auto lock = acquire_instance_locks(server);
  if (!lock.ok()) {
    if (lock.error().code == Errc::busy) {
      core::log_line(server, "Vexra Server Couldnt run as it was already running", true);
      core::tell_terminal(server, "Vexra Server Couldnt run as it was already running");
      return kExitAlreadyRunning;
    }
    core::log_failure(server, "MAIN", lock.error());
    return kExitFatal;
  }
  held = std::move(*lock);

  server.run.strStartMode = core::GetRunValue(server, "START");
  server.run.strEndMode = core::GetRunValue(server, "END");
  if (!server.run.strStartMode.empty() && !find_job(server.run.strStartMode)) {
    core::log_error_line(server, "MAIN:[START=" + server.run.strStartMode + "] names no job; the jobs are " + job_names(),
                         true);
    return kExitFatal;
  }
  server.run.blnServerRunning = true;
  return FormLoad(server);
}

// How long a page signed in is given to learn that the start-up ended: it polls every 0.4 s.
constexpr auto kEndedTellWait = std::chrono::seconds(5);

std::string ended_text(const Server& server) {
  const std::string& why = server.log.last_error;
  return why.empty() ? "Vexra Server has ended." : "Vexra Server has ended: " + why;
}

bool console_stays(const Server& server) {
  return platform::text::ascii_upper(server.run.strEndMode) != "AUTO" && server.console;
}

// The main window's unload and the close-down, on the work thread.
void end_run(Server& server, bool loaded) {
  if (loaded) {
    if (!console_stays(server)) {
      if (server.console) {
        server.run.blnClosingByCode = true;
      } else {
        core::log_line(server, "Main window closed: no console in an unattended run");
      }
    }
    server.run.blnServerRunning = false;
    server.host.pump();
  }

  stop_gateway(server);
  core::CloseVexraDB(server);
  server.run.blnVerboseShown = false;
  if (loaded && server.mail_client.CHECKSPOOLER) core::SpoolerWait(server);
  core::CloseAllDatabases(server);
}

}  // namespace

int Main(Server& server) {
  WorkThread work;
  return Main(server, work);
}

int Main(Server& server, WorkThread& work) {
  // Start-up, the START job and the close-down touch the Server: they are the work thread's jobs.
  std::vector<core::InstanceLock> lock;
  server.work = &work;
  auto started = work.request_job("start-up", [&server, &lock] { return start_run(server, lock); }).get();
  const int status = started.ok() ? *started : kExitFatal;
  const bool loaded = status == kExitOk || status == kExitUnreachable;
  // Said before the close-down can log lines of its own.
  const std::string why_ended = status == kExitFatal ? ended_text(server) : "";
  // Manual mode: the console runs its jobs until the operator chooses Exit.
  if (loaded && console_stays(server)) server.console->wait_for_exit();
  for (;;) {
    auto ended = work.request_job("close-down", [&server, loaded] { end_run(server, loaded); }).get();
    if (ended.ok() || ended.error().code != Errc::busy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (server.console) {
    // A page signed in meanwhile follows the start-up: it learns that the run failed, and why.
    if (!why_ended.empty()) server.console->ended(why_ended, kEndedTellWait);
    server.console->stop();
  }
  server.work = nullptr;
  return status;
}

}  // namespace vexra::app
