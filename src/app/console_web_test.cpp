// The console's listener against what any process on the machine, or a page a browser on it
// opens, can send: requests under a foreign host name, sign-in guesses sent at once, held
// connections and large bodies before anybody signed in. Over real sockets, with a sign-in
// window that refuses every password but "right".
#include "app/console_web.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/server.h"
#include "core/password.h"
#include "platform/text/escape.h"
#include "support/raw_http.h"
#include "support/services.h"
#include "support/signal.h"
#include "testing/test_env.h"

namespace vexra::app {
namespace {

using testing::http_request;
using testing::RawConnection;

struct ConsoleSite {
  explicit ConsoleSite(console::SessionGate::Limits gate_limits = {}) : limits(gate_limits) {
    server.installation.ConsoleListen = "127.0.0.1:0";
    window = work.request_job("start-up", [this] { return sign_in(); });
    for (int i = 0; i < 3000 && !console.sign_in().shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port = console.port();
  }
  ~ConsoleSite() { work.stop(); }  // before what the window uses goes

  // The sign-in as start-up runs it: until cancelled or the right password.
  bool sign_in() {
    console::SignInForm form;
    for (;;) {
      const console::SignInAttempt a = console.sign_in().wait(form);
      if (a.kind != console::SignInAttempt::Kind::ok) {
        console.sign_in().closed(false, "cancelled");
        return false;
      }
      ++judged;
      if (a.password == "right") {
        console.sign_in().closed(true, "");
        return true;
      }
      console.sign_in().refused(console::kInvalidPassword);
    }
  }
  bool window_open() const { return window.wait_for(std::chrono::seconds(0)) == std::future_status::timeout; }

  RawConnection::Answer send(const std::string& method, const std::string& path, const std::string& body = "",
                             const std::string& headers = "") {
    RawConnection c(port);
    c.send(http_request(method, path, port, body, headers));
    return c.answer();
  }

  WorkThread work;
  QueuedHost host{work};
  testing::TestEnv env{host};
  Server server{env};
  console::SessionGate::Limits limits;
  ConsoleWeb console{server, work, host, limits};
  std::atomic<int> judged{0};
  std::future<Result<bool>> window;
  int port = 0;
};

// A page of another site whose name points here (DNS rebinding) neither has passwords judged
// nor ends the server through a cancel.
TEST(ConsoleWeb, RequestsUnderAForeignHostNameAreRefused) {
  ConsoleSite site;
  ASSERT_NE(site.port, 0);
  const std::string foreign = "Host: rebound.example:" + std::to_string(site.port) + "\r\n";
  EXPECT_EQ(site.send("POST", "/api/signin", R"({"password":"right"})", foreign).status, 421);
  EXPECT_EQ(site.send("POST", "/api/signin/cancel", "{}", foreign).status, 421);
  EXPECT_EQ(site.send("GET", "/", "", foreign).status, 421);
  EXPECT_EQ(site.judged, 0);
  EXPECT_TRUE(site.window_open());
  // Under its own names it is answered.
  EXPECT_EQ(site.send("GET", "/api/signin", "", "Host: localhost:" + std::to_string(site.port) + "\r\n").status, 200);
  EXPECT_EQ(site.send("POST", "/api/signin/cancel", "{}").status, 200);
  ASSERT_TRUE(testing::ready(site.window));
  EXPECT_EQ(site.window.get().value_or(true), false);
}

// Thirty wrong passwords at once: five are judged, the rest refused before they reach the
// window; then even the right one waits for the lockout.
TEST(ConsoleWeb, GuessesSentAtOnceCannotOutrunTheSignInLimit) {
  ConsoleSite site;
  std::vector<std::future<int>> tries;
  for (int i = 0; i < 30; ++i) {
    tries.push_back(std::async(std::launch::async, [&site, i] {
      return site.send("POST", "/api/signin", R"({"password":"guess)" + std::to_string(i) + R"("})").status;
    }));
  }
  int refused = 0, wrong = 0;
  for (auto& t : tries) {
    const int status = t.get();
    refused += status == 429;
    wrong += status == 403;
  }
  EXPECT_EQ(site.judged, 5);
  EXPECT_EQ(wrong, 5);
  EXPECT_EQ(refused, 25);
  EXPECT_EQ(site.send("POST", "/api/signin", R"({"password":"right"})").status, 429);
  EXPECT_EQ(site.judged, 5);
}

// Before sign-in a body larger than a sign-in's is refused from its head: the answer comes
// though not a byte of the body was sent.
TEST(ConsoleWeb, LargeBodiesBeforeSignInAreRefusedUnread) {
  ConsoleSite site;
  for (const char* path : {"/api/signin", "/api/view", "/api/signin/cancel"}) {
    RawConnection c(site.port);
    c.send(std::string("POST ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site.port) +
           "\r\nContent-Type: application/json\r\nContent-Length: 3900000\r\n\r\n");
    EXPECT_EQ(c.answer().status, 413) << path;
    EXPECT_TRUE(c.closed_by_peer()) << path;
  }
  EXPECT_EQ(site.judged, 0);
  EXPECT_TRUE(site.window_open());
  // A sign-in of ordinary size still gets through.
  EXPECT_EQ(site.send("POST", "/api/signin", R"({"password":"right","data_set":""})").status, 200);
  EXPECT_EQ(site.judged, 1);
}

// One process holding 64 idle connections does not keep the operator's page out.
TEST(ConsoleWeb, TheOperatorsPageIsAnsweredWhileConnectionsAreHeld) {
  ConsoleSite site;
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 64; ++i) held.push_back(std::make_unique<RawConnection>(site.port));
  EXPECT_EQ(site.send("GET", "/").status, 200);
  EXPECT_EQ(site.send("GET", "/api/signin").status, 200);
  EXPECT_EQ(site.send("POST", "/api/signin", R"({"password":"right"})").status, 200);
}

// A run that ends after the sign-in says why to every request, and waits for the page signed
// in (not for any other client) to have been told before its listener stops.
TEST(ConsoleWeb, ARunThatEndsTellsThePageSignedInWhy) {
  ConsoleSite site;
  const auto signed_in = site.send("POST", "/api/signin", R"({"password":"right"})");
  ASSERT_EQ(signed_in.status, 200);
  const std::size_t at = signed_in.head.find("vexra_session=");
  ASSERT_NE(at, std::string::npos);
  const std::string cookie = "Cookie: " + signed_in.head.substr(at, signed_in.head.find(';', at) - at) + "\r\n";

  auto ended = std::async(std::launch::async,
                          [&site] { site.console.ended("Vexra Server has ended: why", std::chrono::seconds(30)); });
  auto stranger = site.send("GET", "/api/state");
  for (int i = 0; i < 500 && stranger.status != 410; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stranger = site.send("GET", "/api/state");
  }
  EXPECT_EQ(stranger.status, 410);
  EXPECT_NE(stranger.body.find("Vexra Server has ended: why"), std::string::npos);
  EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  const auto page = site.send("GET", "/api/state", "", cookie);
  EXPECT_EQ(page.status, 410);
  EXPECT_NE(page.body.find("Vexra Server has ended: why"), std::string::npos);
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The "Cookie:" header line of the session a sign-in's answer sets.
std::string session_cookie(const RawConnection::Answer& signed_in) {
  const std::size_t at = signed_in.head.find("vexra_session=");
  if (at == std::string::npos) return "";
  return "Cookie: " + signed_in.head.substr(at, signed_in.head.find(';', at) - at) + "\r\n";
}

std::string csrf_of(const RawConnection::Answer& signed_in) {
  const std::string key = "\"csrf\":\"";
  const std::size_t at = signed_in.body.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return signed_in.body.substr(from, signed_in.body.find('"', from) - from);
}

// After the run's sign-in, a page that has gone (its session asked nothing for the quiet
// limit) is taken over by the MANAGER password from another: its cookie and CSRF token stop
// working. While its page asks, another sign-in is refused; a wrong password is refused as any.
TEST(ConsoleWeb, ThePageOfAGoneSessionIsTakenOverWithTheManagerPassword) {
  using namespace std::chrono_literals;
  ConsoleSite site({5, 60s, 30min, 600ms});
  // The MANAGER that the run's sign-in loaded, against which a take-over is judged.
  auto hash = core::hash_password("right");
  ASSERT_TRUE(hash.ok());
  site.server.docreg.CurrentUser.Password = *hash;
  site.server.docreg.CurrentUser.rights[static_cast<std::size_t>(docreg::Right::SecSuper)] = true;

  const auto first = site.send("POST", "/api/signin", R"({"password":"right","data_set":"MAIN"})");
  ASSERT_EQ(first.status, 200);
  const std::string old_cookie = session_cookie(first);
  const std::string old_csrf = csrf_of(first);
  ASSERT_FALSE(old_cookie.empty());
  ASSERT_FALSE(old_csrf.empty());
  ASSERT_TRUE(testing::ready(site.window));

  // Its page asks: nothing to take over.
  EXPECT_EQ(site.send("GET", "/api/session", "", old_cookie).status, 200);
  EXPECT_NE(site.send("GET", "/api/signin").body.find(R"("take_over":false)"), std::string::npos);
  EXPECT_EQ(site.send("POST", "/api/signin", R"({"password":"right"})").status, 429);
  EXPECT_EQ(site.send("GET", "/api/session", "", old_cookie).status, 200);

  // Gone quiet: the sign-in is offered, with the data set signed in.
  std::this_thread::sleep_for(900ms);
  const auto offered = site.send("GET", "/api/signin");
  EXPECT_NE(offered.body.find(R"("take_over":true)"), std::string::npos) << offered.body;
  EXPECT_NE(offered.body.find(R"("data_set":"MAIN")"), std::string::npos) << offered.body;
  const auto wrong = site.send("POST", "/api/signin", R"({"password":"wrong"})");
  EXPECT_EQ(wrong.status, 403);
  EXPECT_NE(wrong.body.find(console::kInvalidPassword), std::string::npos);
  const auto taken = site.send("POST", "/api/signin", R"({"password":"right"})");
  ASSERT_EQ(taken.status, 200);
  const std::string cookie = session_cookie(taken);
  const std::string csrf = csrf_of(taken);
  EXPECT_NE(cookie, old_cookie);
  EXPECT_NE(csrf, old_csrf);

  EXPECT_EQ(site.send("GET", "/api/session", "", old_cookie).status, 401);
  const auto change = [&site](const std::string& cookie_line, const std::string& token) {
    return site.send("POST", "/api/view", R"({"key":"GENSETTINGS"})", cookie_line + "X-CSRF-Token: " + token + "\r\n")
        .status;
  };
  EXPECT_EQ(change(old_cookie, old_csrf), 401);
  EXPECT_EQ(change(cookie, old_csrf), 403);
  EXPECT_EQ(change(cookie, csrf), 200);
  // The new page asks: the sign-in is closed to others again.
  EXPECT_NE(site.send("GET", "/api/signin").body.find(R"("take_over":false)"), std::string::npos);
  EXPECT_EQ(site.send("POST", "/api/signin", R"({"password":"right"})").status, 429);
}

// Names off an old Windows share hold windows-1252 bytes: the open-file dialog lists them, in
// the folder itself, its sub-folder and a file, read as windows-1252, and opens what it showed.
TEST(ConsoleWeb, TheFileDialogListsNamesThatAreNotUtf8) {
  ConsoleSite site;
  testing::TempDir dir;
  const std::filesystem::path latin = dir / "Fa\xE7" "ades";  // the folder itself
  std::filesystem::create_directories(latin / "Entw\xFC" "rfe");
  testing::write_file(latin / "fa\xE7" "ade.htm", "<html/>");
  const auto signed_in = site.send("POST", "/api/signin", R"({"password":"right"})");
  ASSERT_EQ(signed_in.status, 200);
  const std::string cookie = session_cookie(signed_in);
  auto list = [&](const std::string& folder) {
    const std::string query = "folder=" + platform::text::percent_encoded(folder) + "&pattern=*.HTM*";
    return site.send("GET", "/api/files?" + query, "", cookie);
  };
  const std::string shown = dir.path().string() + "/Fa\xC3\xA7" "ades";
  for (const std::string& folder : {latin.string(), shown}) {
    const auto answer = list(folder);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto body = nlohmann::json::parse(answer.body);
    ASSERT_TRUE(body["ok"]) << answer.body;
    EXPECT_EQ(body["result"]["folder"], shown);
    EXPECT_EQ(body["result"]["entries"],
              nlohmann::json::parse(R"([{"name":"Entwürfe","folder":true},{"name":"façade.htm","folder":false}])"));
  }
  // Into the sub-folder and back by "..", as the page goes.
  auto inner = nlohmann::json::parse(list(shown + "/Entw\xC3\xBC" "rfe").body);
  EXPECT_EQ(inner["result"]["folder"], shown + "/Entw\xC3\xBC" "rfe") << inner.dump();
  auto back = nlohmann::json::parse(list(shown + "/Entw\xC3\xBC" "rfe/..").body);
  EXPECT_EQ(back["result"]["folder"], shown) << back.dump();
}

}  // namespace
}  // namespace vexra::app
