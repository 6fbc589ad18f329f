// The mail-client settings file MAILCLIENT.INI (local folder) and the settings held for the run.
#pragma once

#include <cstdint>
#include <string>

namespace vexra::core {
struct Server;
}

namespace vexra::store {

struct MailClientSettings {
  std::string CLIENTNAME;
  std::int64_t ATTACHLONGNAME = 0;
  std::int64_t SENDEREMAIL = 0;
  int FIRSTMAIL = 0;
  bool HIDESPOOLER = false;
  bool CHECKSPOOLER = false;
  bool RUNDELIVERY = false;
  bool SINGLEPROFILE = false;
  bool UNIQUEGUID = false;
  bool VERBOSE = false;
  bool LOGFILES = false;
  std::string INTERNETMAIL;
  std::string SUBINIT;
  std::string TRACKINIT;
  std::string INFOINIT;
  bool SMTP = false;
  bool DELETE_ = false;
  bool FILEMESSAGES = false;
  std::string NAMESTYLE;
};

// Fills server.mail_client (and the start commands of the console's mailbox copies) from
// MAILCLIENT.INI; failures are logged and the loader goes on.
void LoadMailClientSettings(core::Server& server);

}  // namespace vexra::store
