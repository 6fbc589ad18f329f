// The local configuration file (RUDPATW<RUDNUM>.CFG in the RUDDISK folder) and the record
// LocalConfig read from it, plus the provider file's values kept beside them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::core {

struct Server;

struct LocalConfig {
  std::string LocalPath;      // line 1: Provider.Cfg, DESKTOP2000.MDB, CLOSE.DAT, MAILCLIENT.INI
  std::string CentralPath;    // line 2: daily log, ErrorLog.txt, marker files
  std::string DataPath;       // line 3: database files
  std::string Edition;        // line 4, first code; "VEXRASERVER" once start-up has read it
  std::string TempPath;       // line 5
  std::string DatabaseKind;   // line 7 normalised: "ADOACCESS", "ADOSQL" or "ACCESS"
  std::string ProgramPath;    // folder of the running program
  // From the provider file (Provider.Cfg).
  std::string Provider;
  std::string Wildcard;
  std::string NumWildcard;
  std::string DateFormat;
  std::string DateDelimiter;
};

// The seven values of the file, in line order.
struct LocalConfigLines {
  std::string local, central, data, product_type, temp, remdrive, database;
};

// RUDDISK names the folder that holds the file (default $XDG_CONFIG_HOME/vexra, else
// ~/.config/vexra); RUDNUM is appended to the base name.
std::filesystem::path local_config_folder(const Server& server);
std::filesystem::path local_config_file(const Server& server);

// Reads the file's lines; a line is taken whole (a comma inside a folder name does not shift
// later values); one pair of enclosing double quotes is removed. Fewer than four lines is an
// error.
Result<LocalConfigLines> read_local_config_lines(const std::filesystem::path& file);

// "ADO-ACCESS"/"ADOACCESS" -> "ADOACCESS", "ADO-SQL"/"ADO-SQLSERVER" -> "ADOSQL", else "ACCESS".
std::string normalise_database_kind(const std::string& line7);
// Edition normalisation of line 4 (or, when empty, of the program's name).
std::string normalise_edition(const std::string& line4, const std::string& first_code,
                              const std::string& program_name);

// Writes the seven values atomically (temporary file, then rename).
Status WriteLocalConfig(const Server& server, const LocalConfigLines& lines);
Status WriteDefaultLocalConfig(const Server& server);

// Fills server.local, then opens the databases and loads the server settings. A missing file
// gets the default only in manual mode; in a run with a START job it is fatal. A failure is
// fatal to the run: the box has been shown (and logged); the caller ends with exit 1.
Status LoadLocalConfig(Server& server);

}  // namespace vexra::core
