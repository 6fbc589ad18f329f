/*
 * Locates, reads, writes and applies the seven-line local configuration file. The folder comes
 * from environment variables, read_local_config_lines turns each line into one value, and the
 * normalise helpers map the database kind and the edition to fixed codes. LoadLocalConfig ties
 * these together: it writes a default file only in manual mode, fills server.local, refuses
 * non-ADO kinds, then opens the databases, normalises the edition, and loads the screen layout,
 * tree root and server settings in that order.
 */
#include "core/local_config.h"

#include <fstream>
#include <sstream>

#include "platform/files/atomic_file.h"
#include "core/boxes.h"
#include "core/databases.h"
#include "core/screen_routines.h"
#include "platform/text/case.h"
#include "core/server.h"

namespace fs = std::filesystem;

namespace vexra::core {

using platform::ui::Icon;

fs::path local_config_folder(const Server& server) {
  // RUDDISK is taken as the folder itself, with no "vexra" subfolder added, unlike the XDG and
  // HOME fallbacks below.
  std::string disk = server.getenv("RUDDISK");
  if (!disk.empty()) return disk;
  std::string xdg = server.getenv("XDG_CONFIG_HOME");
  if (!xdg.empty()) return fs::path(xdg) / "vexra";
  std::string home = server.getenv("HOME");
  // With HOME unset as well, the path becomes relative to the working directory:
  // "./.config/vexra".
  return fs::path(home.empty() ? "." : home) / ".config" / "vexra";
}

fs::path local_config_file(const Server& server) {
  // An unset RUDNUM adds nothing, giving "RUDPATW.CFG"; RUDNUM=2 gives "RUDPATW2.CFG".
  return local_config_folder(server) / ("RUDPATW" + server.getenv("RUDNUM") + ".CFG");
}

namespace {

// Strips a trailing CR and any leading spaces or tabs; trailing blanks are kept. A blank line
// becomes "".
std::string field_of_line(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto b = line.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  line = line.substr(b);
  // A quoted value runs up to the next quote, so `  "/srv/quoted, too"` yields /srv/quoted, too;
  // with no closing quote, everything after the opening quote is kept.
  if (line.front() == '"') {
    auto close = line.find('"', 1);
    return close == std::string::npos ? line.substr(1) : line.substr(1, close - 1);
  }
  return line;
}

}  // namespace

Result<LocalConfigLines> read_local_config_lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error(Errc::not_found, "cannot open " + file.string());
  std::vector<std::string> v;
  std::string line;
  while (v.size() < 7 && std::getline(in, line)) v.push_back(field_of_line(line));
  // Three lines or fewer is an error; four to six lines are accepted, and the values they lack are
  // padded with empty strings by the resize below.
  if (v.size() < 4) return Error(Errc::parse, "Input past end of file");
  v.resize(7);
  return LocalConfigLines{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

// The match is exact and case-sensitive: "ado-sql" and "" both fall through to "ACCESS", which
// LoadLocalConfig then refuses.
std::string normalise_database_kind(const std::string& k) {
  if (k == "ADO-ACCESS" || k == "ADOACCESS") return "ADOACCESS";
  if (k == "ADO-SQL" || k == "ADO-SQLSERVER") return "ADOSQL";
  return "ACCESS";
}

std::string normalise_edition(const std::string& line4, const std::string& first_code,
                              const std::string& program_name) {
  if (!line4.empty()) {
    if (line4 == "DVLENS") return "DVLENS";
    if (line4 == "DVLPLUS" || line4 == "DVLENSPLUS") return "DVLPLUS";
    if (line4 == "DOCVANVW") return "DOCVANVW";
    if (line4 == "DOCVAN") return "DOCVAN";
    if (line4 == "DVPLUS" || line4 == "QORIS") return "DVPLUS";
    return first_code;
  }
  const std::string n = platform::text::ascii_upper(program_name);
  if (n == "DVLENS") return "DVLENS";
  if (n == "DVLPLUS") return "DVLPLUS";
  if (n == "DOCVANVW") return "DOCVANVW";
  if (n == "DOCVAN") return "DOCVAN";
  if (n == "DVPLUS" || n == "QORIS") return "DVPLUS";
  return "";
}

Status WriteLocalConfig(const Server& server, const LocalConfigLines& l) {
  fs::path file = local_config_file(server);
  std::error_code ec;
  // Folder-creation errors are ignored; a missing folder then surfaces as the failure of the
  // atomic write.
  fs::create_directories(file.parent_path(), ec);
  std::ostringstream s;
  for (const std::string* v : {&l.local, &l.central, &l.data, &l.product_type, &l.temp, &l.remdrive,
                               &l.database}) {
    // Each value takes its own line, an empty one included, so the line positions that
    // read_local_config_lines relies on are kept.
    s << *v << '\n';
  }
  return platform::files::write_file_atomic(file, s.str());
}

Status WriteDefaultLocalConfig(const Server& server) {
  fs::path p = server.program_folder();
  std::string edition;
  for (auto [file, code] : {std::pair{"DVLENS.EXE", "DVLENS"}, {"DVLPLUS.EXE", "DVLPLUS"},
                            {"DOCVAN.EXE", "DOCVAN"}, {"DVPLUS.EXE", "DVPLUS"},
                            {"DOCVANVW.EXE", "DOCVANVW"}}) {
    if (fs::exists(p / file)) {
      edition = code;
      break;
    }
  }
  // Every folder is placed under the program folder, and the kind "ADO-ACCESS" normalises to
  // "ADOACCESS", so a default file passes the ADO check below.
  LocalConfigLines l{p.string(), (p / "Central").string(), (p / "Central" / "data").string(),
                     edition, (p / "TEMP").string(), "D:", "ADO-ACCESS"};
  return WriteLocalConfig(server, l);
}

Status LoadLocalConfig(Server& server) {
  fs::path file = local_config_file(server);
  std::error_code ec;
  auto locate_error = [&](const std::string& description) {
    return fatal_box(server,
                     description + "\r\nUnable to locate central server files (probably not logged in)",
                     Icon::critical, "Docvane Error");
  };
  // A non-empty strStartMode marks an unattended run; it fails here with Errc::not_found and
  // writes no file.
  if (!fs::exists(file, ec) && !server.run.strStartMode.empty()) {
    // A default beside the program would only move the failure: nobody reads its warning.
    return fatal_box(server,
                     "Configuration File " + file.string() + " Missing\r\n" +
                         "An unattended run writes no default; make the installation as \"Installing for a "
                         "council\" in the README says, and point RUDDISK at its folder.",
                     Icon::exclamation, "Warning !!!!", Errc::not_found);
  }
  if (!fs::exists(file, ec)) {
    auto w = WriteDefaultLocalConfig(server);
    if (!w.ok()) return locate_error(w.error().message);
  }
  // Checked again after the default write, since a write that reports success but leaves no file
  // must still stop the run.
  if (!fs::exists(file, ec)) {
    return fatal_box(server, "Configuration File " + file.string() + " Missing\r\n", Icon::exclamation,
                     "Warning !!!!", Errc::not_found);
  }
  auto lines = read_local_config_lines(file);
  if (!lines.ok()) return locate_error(lines.error().message);
  const LocalConfigLines& l = *lines;

  LocalConfig& c = server.local;
  c.ProgramPath = server.program_folder().string();
  c.DatabaseKind = normalise_database_kind(l.database);
  c.LocalPath = l.local;
  c.CentralPath = l.central;
  c.DataPath = l.data;
  c.TempPath = l.temp;
  auto semi = l.product_type.find(';');
  c.Edition = semi == std::string::npos ? l.product_type : l.product_type.substr(0, semi);
  // No removable drives to look for on this platform.

  if (c.DatabaseKind != "ADOACCESS" && c.DatabaseKind != "ADOSQL") {
    return fatal_box(server,
                     "This version only supports ADO Connections\r\nSet your Database and Provider in "
                     "Local Configuration",
                     Icon::critical, Server::kProductName, Errc::unsupported);
  }
  VEXRA_TRY(OpenDatabases(server));
  c.Edition = normalise_edition(l.product_type, c.Edition, server.program_file.stem().string());
  server.screen = LoadScreenLayout(c.LocalPath);
  auto root = LoadTreeRoot(c.CentralPath);
  // A tree root that fails to load is only logged; loading goes on with the settings.
  if (root.ok()) server.tree_root = *root;
  else log_failure(server, "LoadTreeRoot", root.error());
  VEXRA_TRY(LoadServerSettings(server, "SET"));
  return ok_status();
}

}  // namespace vexra::core
