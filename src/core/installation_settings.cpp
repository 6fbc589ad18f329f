#include "core/installation_settings.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/local_config.h"
#include "core/server.h"
#include "platform/text/case.h"

namespace vexra::core {

using platform::text::trim_blanks;

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool truthy(const std::string& v) {
  std::string l = lower(v);
  return l == "1" || l == "true" || l == "yes" || l == "-1" || l == "on";
}

}  // namespace

Result<InstallationSettings> parse_installation_settings(const std::string& text, const std::string& source) {
  InstallationSettings s;
  std::istringstream in(text);
  std::string line, section;
  std::vector<std::string> account_order;
  int number = 0;
  auto bad_line = [&](const std::string& why) {
    return Error(Errc::parse, source + " line " + std::to_string(number) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t(trim_blanks(line));
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() != ']') return bad_line("the section name has no closing \"]\"");
    if (t.front() == '[') {
      std::string name(trim_blanks(t.substr(1, t.size() - 2)));
      std::string l = lower(name);
      if (l.rfind("account ", 0) == 0) {
        std::string acc(trim_blanks(name.substr(8)));
        section = "account " + acc;
        if (!s.raw.count(lower(section))) account_order.push_back(acc);
      } else {
        section = name;
      }
      s.raw[lower(section)];
      continue;
    }
    auto eq = t.find('=');
    if (eq == std::string::npos) return bad_line("a setting is written key = value, and this line has no \"=\"");
    const std::string key(trim_blanks(t.substr(0, eq)));
    if (key.empty()) return bad_line("no key before \"=\"");
    if (section.empty()) return bad_line("the setting \"" + key + "\" stands before any [section]");
    s.raw[lower(section)][lower(key)] = trim_blanks(t.substr(eq + 1));
  }
  auto get = [&](const std::string& sec, const std::string& key, std::string& out) {
    auto it = s.raw.find(sec);
    if (it == s.raw.end()) return;
    auto k = it->second.find(key);
    if (k != it->second.end()) out = k->second;
  };
  get("site", "organisationname", s.OrganisationName);
  get("site", "supportmailaddress", s.SupportMailAddress);
  get("site", "automailwebaddress", s.AutoMailWebAddress);
  get("database", "password", s.DatabasePassword);
  get("database", "login", s.SqlLogin);
  get("console", "listen", s.ConsoleListen);
  get("gateway", "url", s.GatewayUrl);
  get("gateway", "token", s.GatewayToken);
  get("gateway", "listen", s.GatewayListen);
  get("gateway", "schemas", s.GatewaySchemas);
  // A whole number in [low, high] replaces the default; anything else keeps it.
  auto get_number = [&](const std::string& sec, const std::string& key, int low, int high, int& out) {
    std::string text;
    get(sec, key, text);
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return;
    const int n = std::stoi(text);
    if (n >= low && n <= high) out = n;
  };
  get_number("gateway", "timeout", 1, 3600, s.GatewayTimeout);
  get_number("database", "busytimeout", 1, 3600, s.BusyTimeout);
  get_number("mail", "maxmailsize", 1, 100000, s.MaxMailSize);
  for (const auto& name : account_order) {
    const auto& kv = s.raw[lower("account " + name)];
    platform::mailbox::Account a;
    a.name = name;
    auto val = [&](const char* k) {
      auto it = kv.find(k);
      return it == kv.end() ? std::string() : it->second;
    };
    a.store_url = val("storeurl");
    a.login = val("login");
    a.transport_url = val("transporturl");
    a.from_address = val("fromaddress");
    a.from_name = val("fromname");
    a.is_default = truthy(val("default"));
    a.max_message_bytes = static_cast<std::uint64_t>(s.MaxMailSize) << 20;
    s.accounts.push_back(std::move(a));
  }
  return s;
}

std::filesystem::path installation_settings_file(const Server& server) {
  return local_config_folder(server) / "VEXRA.INI";
}

Status LoadInstallationSettings(Server& server) {
  auto file = installation_settings_file(server);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    server.installation = InstallationSettings{};
    return ok_status();
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = parse_installation_settings(text.str(), file.string());
  if (!parsed.ok()) return parsed.error();
  server.installation = std::move(*parsed);
  add_secret(server, server.installation.DatabasePassword);
  add_secret(server, server.installation.GatewayToken);
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH))) {
    log_error_line(server, "VEXRA.INI is readable by other users: it holds passwords (chmod 600 " +
                               file.string() + ")",
                   true);
  }
  return ok_status();
}

}  // namespace vexra::core
