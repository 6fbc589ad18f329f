#include "platform/mailbox/url.h"

#include <glib.h>

#include <charconv>

namespace vexra::platform::mailbox {

namespace {

int default_port(const std::string& scheme) {
  if (scheme == "imap") return 143;
  if (scheme == "imaps") return 993;
  if (scheme == "smtp") return 25;
  if (scheme == "smtps") return 465;
  return 0;
}

Result<std::string> percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    int v = 0;
    if (i + 2 >= s.size() ||
        std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16).ptr != s.data() + i + 3) {
      return Error(Errc::invalid_argument, "bad %-escape in a mail URL path");
    }
    if (v == 0) return Error(Errc::invalid_argument, "a mail URL path holds a NUL character");
    out += static_cast<char>(v);
    i += 2;
  }
  return out;
}

}  // namespace

std::string MailUrl::where() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port ? port : default_port(scheme));
}

std::string MailUrl::base() const { return scheme + "://" + where() + "/"; }

Result<MailUrl> parse_mail_url(std::string_view url) {
  auto bad = [&](const std::string& why) {
    return Error(Errc::invalid_argument, "unusable mail URL: " + why);
  };
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return bad("no scheme:// in it");
  MailUrl u;
  u.scheme = std::string(url.substr(0, sep));
  for (auto& c : u.scheme) c = static_cast<char>(g_ascii_tolower(c));
  std::string_view rest = url.substr(sep + 3);

  if (u.scheme == "maildir") {
    if (rest.empty() || rest.front() != '/') return bad("maildir:// needs an absolute path (maildir:///path)");
    auto path = percent_decode(rest);
    if (!path) return path.error();
    u.path = *path;
    return u;
  }
  if (!default_port(u.scheme)) return bad("the scheme \"" + u.scheme + "\" is not supported");

  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos && rest.substr(slash).find_first_not_of('/') != std::string_view::npos) {
    return bad("a path after the host is not supported");
  }
  if (authority.find('@') != std::string_view::npos) {
    return bad("put the login in the account's login setting, not in the URL");
  }
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return bad("unclosed [ in the host");
    u.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return bad("text after the host");
      port = after.substr(1);
    }
  } else {
    auto colon = authority.find(':');
    u.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (u.host.empty()) return bad("no host");
  for (char c : u.host) {
    if (!(g_ascii_isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_')) {
      return bad("the host holds a character hosts never hold");
    }
  }
  if (!port.empty()) {
    auto r = std::from_chars(port.data(), port.data() + port.size(), u.port);
    if (r.ptr != port.data() + port.size() || u.port <= 0 || u.port > 65535) return bad("bad port");
  }
  return u;
}

bool is_loopback_host(const std::string& host) {
  return g_ascii_strcasecmp(host.c_str(), "localhost") == 0 || host == "::1" ||
         host.rfind("127.", 0) == 0;
}

}  // namespace vexra::platform::mailbox
