// VEXRA.INI in the local configuration folder: the installation's settings that the original
// kept in the registry, MAPI profiles and database logins. Readable by its owner only; a
// warning is logged when others can read it (it holds passwords).
//
//   [site]      OrganisationName, SupportMailAddress, AutoMailWebAddress
//   [database]  Password (system database / SQL login), Login (SQL login, default "dvSuper"),
//               BusyTimeout (seconds, default 10): how long a statement waits for another
//               process's lock before it fails
//   [console]   Listen (default 127.0.0.1:8470)
//   [gateway]   Url, Token, Timeout (seconds, default 30), Schemas (folder), Listen (host:port)
//   [mail]      MaxMailSize (megabytes, default 100): larger mails are refused and left in the Inbox
//   [account NAME]  StoreUrl, Login, TransportUrl, FromAddress, FromName, Default
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/mailbox/account.h"
#include "platform/result.h"

namespace vexra::core {

struct Server;

struct InstallationSettings {
  std::string OrganisationName;
  std::string SupportMailAddress;
  std::string AutoMailWebAddress;
  std::string DatabasePassword;   // never logged
  std::string SqlLogin = "dvSuper";
  int BusyTimeout = 10;           // seconds; a value that is not a whole number 1..3600 keeps 10
  std::string ConsoleListen = "127.0.0.1:8470";
  std::string GatewayUrl;
  std::string GatewayToken;       // never logged
  std::string GatewayListen;
  int GatewayTimeout = 30;        // seconds; a value that is not a whole number 1..3600 keeps 30
  std::string GatewaySchemas;     // empty: the back office gives the schemas
  int MaxMailSize = 100;          // megabytes; a value that is not a whole number 1..100000 keeps 100
  std::vector<platform::mailbox::Account> accounts;
  // Every key of every section, for values no field names (section and key lower-cased).
  std::map<std::string, std::map<std::string, std::string>> raw;
};

// Parses the text of an INI file: [section] lines, key = value lines, ';' and '#' comments.
// Section and key names are case-insensitive; values are trimmed and keep their case. A line
// that is none of these (no "=", a section without its "]", a setting before any section, no
// key before "=") is an Errc::parse error naming `source` and the line's number, never its
// text, which may hold a password; so is a key that a section above does not know (named
// with the keys it knows). Other sections are left alone.
Result<InstallationSettings> parse_installation_settings(const std::string& text,
                                                         const std::string& source = "VEXRA.INI");

std::filesystem::path installation_settings_file(const Server& server);

// Reads VEXRA.INI into server.installation (defaults when the file is missing). A file that
// others can read is used but logged as a warning. A malformed line is an error naming the
// file and the line; the passwords and the token read become secrets of the status log.
Status LoadInstallationSettings(Server& server);

}  // namespace vexra::core
