// The mail-client settings held for the run (read from MAILCLIENT.INI by the store).
#pragma once

#include <cstdint>
#include <string>

namespace vexra::core {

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

}  // namespace vexra::core
