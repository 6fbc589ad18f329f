// The Server context: everything one run holds process-wide (settings records, run state,
// connections, the ui host), created by main and passed by reference. Tests build their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/databases.h"
#include "core/installation_settings.h"
#include "core/local_config.h"
#include "core/run_state.h"
#include "core/screen_routines.h"
#include "core/status_log.h"
#include "docreg/docreg_state.h"
#include "intake/intake_state.h"
#include "mail/mail_state.h"
#include "platform/ui/host.h"
#include "store/mail_client_settings.h"
#include "store/store_state.h"
#include "tasks/tasks_state.h"

namespace vexra::core {

struct Server {
  explicit Server(platform::ui::Host& host);

  platform::ui::Host& host;

  // The process environment as read at start (tests set their own values).
  std::map<std::string, std::string> env;
  std::string getenv(const std::string& name) const;

  // Wall clock (local time is used for every text form of a time).
  std::function<std::chrono::system_clock::time_point()> now;

  // Folder and file name of the running program.
  std::filesystem::path program_file;
  std::filesystem::path program_folder() const { return program_file.parent_path(); }

  static constexpr const char* kProductName = "Vexra Server";

  RunState run;
  LocalConfig local;
  InstallationSettings installation;  // VEXRA.INI
  ConnectionRegistry db;
  ScreenLayout screen;
  std::string tree_root;  // TREEDIR.DAT
  store::MailClientSettings mail_client;
  StatusLog log;

  // State of each subsystem, owned by its own module.
  docreg::DocRegState docreg;
  store::StoreState store;
  mail::MailState mail;
  intake::IntakeState intake;
  tasks::TasksState tasks;
};

// The environment of this process as a map.
std::map<std::string, std::string> process_environment();

}  // namespace vexra::core
