// The core of the Server context: what one run holds process-wide below the subsystems (the
// platform Env, configuration, run state, connections, status log). Each subsystem extends it
// with its own state (docreg::Server, store::Server, ... up to app::Server); functions take the
// lowest layer whose state they need. The most derived context constructs this virtual base.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/databases.h"
#include "core/installation_settings.h"
#include "core/local_config.h"
#include "core/mail_client_settings.h"
#include "core/run_state.h"
#include "core/screen_routines.h"
#include "core/server_settings.h"
#include "core/status_log.h"
#include "platform/env.h"
#include "platform/ui/host.h"

namespace vexra::core {

struct Server {
  explicit Server(platform::Env& env);
  virtual ~Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Every platform part the system uses comes from here.
  platform::Env& env;
  platform::ui::Host& host;  // env.host()
  std::chrono::system_clock::time_point now() const { return env.now(); }

  // The process environment as read at start (tests set their own values).
  std::map<std::string, std::string> environment;
  std::string getenv(const std::string& name) const;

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
  MailClientSettings mail_client;
  StatusLog log;

  ServerSettingsRecord settings;  // the register's server settings, read at start-up
  // The names IsNameInList looks in (the signed-in user's groups in the document system's
  // own programs); nothing in this server fills it.
  std::vector<std::string> NameList;
};

// The environment of this process as a map.
std::map<std::string, std::string> process_environment();

}  // namespace vexra::core
