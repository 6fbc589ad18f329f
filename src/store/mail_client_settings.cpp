/*
 * Fills the server's mail-client settings from MAILCLIENT.INI in the local folder.
 * LoadMailClientSettings first resets a set of fields to their defaults. It then reads the file
 * line by line, matching the upper-cased start of each line against a table of bracketed keys.
 * Each key's setter parses the rest of the line with to_bool, leading_number or plain text. After
 * the file is read, the three start commands are copied to the console's mailbox copies, and
 * CLIENTNAME, ATTACHLONGNAME and SENDEREMAIL get fallbacks when they are zero or empty.
 */
#include "store/mail_client_settings.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "store/server.h"
#include "platform/text/case.h"

namespace vexra::store {

using platform::text::ascii_upper;

namespace {

// Strips spaces, tabs, CR and LF from both ends; an all-blank string gives "".
std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Leading numeric part: decimal, or hexadecimal after &H; blanks ignored; no number reads 0.
std::int64_t leading_number(const std::string& v) {
  // Spaces and tabs anywhere in the value are dropped first, so "1 2" reads as 12.
  std::string s;
  for (char c : v) {
    if (c != ' ' && c != '\t') s += c;
  }
  std::int64_t n = 0;
  size_t i = 0;
  // With the &H prefix the hex digits are read, so "&H10" gives 16; no sign is accepted in this
  // form.
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
    for (i = 2; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
      n = n * 16 + (std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
                                                                    : std::toupper(s[i]) - 'A' + 10);
      // Accumulation stops once the value passes 2^40, which keeps it far from int64 overflow; the
      // value reached so far is returned.
      if (n > (std::int64_t{1} << 40)) break;
    }
    return n;
  }
  bool neg = false;
  // A single leading sign is taken; "-12" gives -12, and "-" alone gives 0.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    n = n * 10 + (s[i] - '0');
    if (n > (std::int64_t{1} << 40)) break;
  }
  return neg ? -n : n;
}

// Only TRUE, FALSE or a whole decimal number with an optional sign counts as a boolean. Anything
// else, such as "YES", "&H1" or "", gives nullopt, and the caller reports a mismatch.
std::optional<bool> to_bool(const std::string& v) {
  std::string u = ascii_upper(trim(v));
  if (u == "TRUE") return true;
  if (u == "FALSE") return false;
  if (u.empty()) return std::nullopt;
  // For numbers, "0" is false and any other value, such as "-1" or "2", is true.
  size_t i = (u[0] == '-' || u[0] == '+') ? 1 : 0;
  if (i >= u.size()) return std::nullopt;
  for (size_t j = i; j < u.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(u[j]))) return std::nullopt;
  }
  return leading_number(u) != 0;
}

}  // namespace

void LoadMailClientSettings(Server& server) {
  MailClientSettings& m = server.mail_client;
  // Defaults are set before the file is read, so a key that fails to parse keeps these values.
  m.FIRSTMAIL = 1;
  m.HIDESPOOLER = false;
  m.CHECKSPOOLER = true;
  m.RUNDELIVERY = true;
  m.SINGLEPROFILE = false;
  m.VERBOSE = true;
  m.UNIQUEGUID = true;
  m.LOGFILES = true;
  m.INTERNETMAIL.clear();
  m.SMTP = true;
  m.DELETE_ = true;

  std::filesystem::path file = std::filesystem::path(server.local.LocalPath) / "MAILCLIENT.INI";
  std::error_code ec;
  // If the file is absent, or checking for it fails, parsing is skipped and the defaults stay.
  if (std::filesystem::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened is logged; the read loop below then gets no lines.
    if (!in) {
      core::log_error_line(server, "LoadMailClientSettings:cannot open " + file.string());
    }
    auto bad = [&](const std::string& key, const std::string& value) {
      core::log_error_line(server, "LoadMailClientSettings:Type mismatch for " + key + " value " + value);
    };
    // Returns a setter bound to one bool field; a value that cannot be parsed is reported and
    // leaves the field unchanged.
    auto set_bool = [&](bool& field) {
      return [&field, &bad](const std::string& key, const std::string& v) {
        if (auto b = to_bool(v)) field = *b;
        else bad(key, v);
      };
    };
    auto set_text_upper = [](std::string& field) {
      return [&field](const std::string&, const std::string& v) { field = ascii_upper(v); };
    };
    // Paths and commands keep their case: file names are case-sensitive here.
    auto set_text_kept = [](std::string& field) {
      return [&field](const std::string&, const std::string& v) { field = v; };
    };
    using Setter = std::function<void(const std::string&, const std::string&)>;
    // Each entry is a bracketed key with its setter; every line is compared against the keys in
    // this order, and a later line for the same key overrides an earlier one.
    const std::vector<std::pair<std::string, Setter>> keys = {
        {"[CLIENTNAME]", set_text_upper(m.CLIENTNAME)},
        {"[ATTACHLONGNAME]", [&](const std::string&, const std::string& v) { m.ATTACHLONGNAME = leading_number(v); }},
        {"[SENDEREMAIL]", [&](const std::string&, const std::string& v) { m.SENDEREMAIL = leading_number(v); }},
        {"[FIRSTMAIL]", [&](const std::string& k, const std::string& v) {
           // FIRSTMAIL must fit a 16-bit signed int; 99999 is reported and the earlier value
           // stays.
           auto n = leading_number(v);
           if (n < -32768 || n > 32767) bad(k, v);
           else m.FIRSTMAIL = static_cast<int>(n);
         }},
        {"[HIDESPOOLER]", set_bool(m.HIDESPOOLER)},
        {"[CHECKSPOOLER]", [&](const std::string&, const std::string& v) { m.CHECKSPOOLER = leading_number(v) != 0; }},
        {"[RUNDELIVERY]", set_bool(m.RUNDELIVERY)},
        {"[SINGLEPROFILE]", set_bool(m.SINGLEPROFILE)},
        {"[UNIQUEGUID]", set_bool(m.UNIQUEGUID)},
        {"[VERBOSE]", set_bool(m.VERBOSE)},
        {"[LOGFILES]", set_bool(m.LOGFILES)},
        {"[INTERNETMAIL]", set_text_kept(m.INTERNETMAIL)},
        {"[SUBINIT]", set_text_kept(m.SUBINIT)},
        {"[TRACKINIT]", set_text_kept(m.TRACKINIT)},
        {"[INFOINIT]", set_text_kept(m.INFOINIT)},
        {"[SMTP]", set_bool(m.SMTP)},
        {"[DELETE]", set_bool(m.DELETE_)},
        {"[FILEMESSAGES]", set_bool(m.FILEMESSAGES)},
        {"[NAMESTYLE]", set_text_upper(m.NAMESTYLE)},
    };
    std::string raw;
    while (std::getline(in, raw)) {
      std::string line = trim(raw);
      // Lines shorter than two characters, and lines starting with *, are skipped.
      if (line.size() < 2 || line[0] == '*') continue;
      // Only the key match ignores case; the value is cut from the original line, so the
      // case-keeping setters see it as written.
      std::string up = ascii_upper(line);
      for (const auto& [key, set] : keys) {
        // A key counts only at the start of a line, so a value can never be taken for a key.
        if (up.compare(0, key.size(), key) != 0) continue;
        // A key with nothing after it is reported. Otherwise the one character after the key is
        // dropped as a separator of any kind, so "[SMTP]=x", "[SMTP] x" and "[SMTP]:x" all pass
        // "x".
        if (line.size() < key.size() + 1) {
          bad(key, "");
          continue;
        }
        set(key, line.substr(key.size() + 1));
      }
    }
  }
  // The start commands belong to the console's copies of the mailbox settings.
  server.store.console_mailboxes.SUBMISSIONS.StartCommand = m.SUBINIT;
  server.store.console_mailboxes.TRACKING.StartCommand = m.TRACKINIT;
  server.store.console_mailboxes.INFORMATION.StartCommand = m.INFOINIT;
  // The fallbacks are applied after parsing, so an explicit 0 or empty value gets them too.
  if (m.CLIENTNAME.empty()) m.CLIENTNAME = "OUTLOOK-DEFAULT";
  if (m.ATTACHLONGNAME == 0) m.ATTACHLONGNAME = 0x3707001E;
  if (m.SENDEREMAIL == 0) m.SENDEREMAIL = 0x0C1F001E;
}

}  // namespace vexra::store
