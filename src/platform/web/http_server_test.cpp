// The listener against what a hostile process on the machine does: foreign Host names, held
// and idle connections, half-sent requests and large bodies before anybody is let in.
#include "platform/web/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/raw_http.h"

namespace vexra::platform::web {
namespace {

using namespace std::chrono_literals;
using testing::http_request;
using testing::RawConnection;

TEST(HostHeader, OnlyTheListenersOwnNames) {
  struct Case {
    const char* host_header;
    const char* listen_host;
    int port;
    bool named;
  };
  for (const Case& c : {Case{"127.0.0.1:8470", "127.0.0.1", 8470, true},
                        Case{"localhost:8470", "127.0.0.1", 8470, true},
                        Case{"LocalHost:8470", "127.0.0.1", 8470, true},
                        Case{"[::1]:8470", "127.0.0.1", 8470, true},
                        Case{"127.0.0.1:8470", "localhost", 8470, true},
                        Case{"10.0.0.5:8470", "10.0.0.5", 8470, true},
                        Case{"localhost", "127.0.0.1", 80, true},
                        Case{"127.0.0.1:8471", "127.0.0.1", 8470, false},  // another port
                        Case{"127.0.0.1", "127.0.0.1", 8470, false},       // no port: 80
                        Case{"evil.example:8470", "127.0.0.1", 8470, false},  // DNS rebinding
                        Case{"127.0.0.1.evil.example:8470", "127.0.0.1", 8470, false},
                        Case{"10.0.0.5:8470", "127.0.0.1", 8470, false},
                        Case{"10.0.0.5:8470", "0.0.0.0", 8470, true},  // any address literal
                        Case{"evil.example:8470", "0.0.0.0", 8470, false},
                        Case{"", "127.0.0.1", 8470, false},
                        Case{"[::1", "127.0.0.1", 8470, false},
                        Case{"127.0.0.1:8470:8470", "127.0.0.1", 8470, false}}) {
    EXPECT_EQ(host_names_listener(c.host_header, c.listen_host, c.port), c.named) << c.host_header << " on " << c.listen_host;
  }
}

// A listener on a free loopback port that answers "ok" and counts what reached its handler.
struct Served {
  std::atomic<int> handled{0};
  std::vector<std::string> faults;
  std::mutex faults_mutex;
  std::unique_ptr<HttpServer> http;
  int port = 0;

  explicit Served(HttpOptions options = {}) {
    options.on_fault = [this](const std::string& what) {
      std::lock_guard lock(faults_mutex);
      faults.push_back(what);
    };
    auto started = HttpServer::start("127.0.0.1:0", [this](const HttpRequest& req) {
      ++handled;
      if (req.path == "/throw") throw std::runtime_error("no table");
      return HttpResponse{200, "text/plain", "ok " + std::to_string(req.body.size()), {}};
    }, std::move(options));
    if (!started) throw std::runtime_error(started.error().message);
    http = std::move(*started);
    port = http->port();
  }
  // Whether the listener comes to hold `n` connections (within the limit that guards
  // against a hang).
  bool holds(std::size_t n) const {
    const auto limit = std::chrono::steady_clock::now() + RawConnection::kHangLimit;
    while (http->connections() != n) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  RawConnection::Answer get(const std::string& path = "/", const std::string& headers = "") {
    RawConnection c(port);
    c.send(http_request("GET", path, port, "", headers));
    return c.answer();
  }
};

TEST(HttpServer, AForeignHostIsRefusedBeforeTheHandler) {
  HttpOptions options;
  options.own_host_only = true;
  Served s(options);
  EXPECT_EQ(s.get("/", "Host: attacker.example:" + std::to_string(s.port) + "\r\n").status, 421);
  EXPECT_EQ(s.get("/", "Host: localhost:" + std::to_string(s.port + 1) + "\r\n").status, 421);
  EXPECT_EQ(s.handled, 0);
  EXPECT_EQ(s.get("/", "Host: localhost:" + std::to_string(s.port) + "\r\n").status, 200);
  EXPECT_EQ(s.get().status, 200);
}

// A body that is too large, of unknown length or compressed is refused from the head: the
// answer comes while the client has not sent a byte of it, and the connection is closed.
TEST(HttpServer, BadBodiesAreRefusedBeforeTheyAreRead) {
  HttpOptions options;
  options.limits.max_body = 1000;
  options.screen = [](const HttpRequest& head) -> std::optional<HttpResponse> {
    if (head.header("authorization") == "no") return HttpResponse{401, "text/plain", "", {}};
    return std::nullopt;
  };
  Served s(options);
  const std::string start = "POST /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n";
  struct Case {
    std::string headers;
    int status;
  };
  for (const Case& c : {Case{"Content-Length: 100000000\r\n", 413},
                        Case{"Content-Length: 1001\r\n", 413},
                        Case{"Transfer-Encoding: chunked\r\n", 411},
                        Case{"", 411},
                        Case{"Content-Length: 10\r\nContent-Encoding: gzip\r\n", 415},
                        Case{"Content-Length: -1\r\n", 400},
                        Case{"Content-Length: 99999999999999999999999\r\n", 400},
                        Case{"Content-Length: 100000000\r\nContent-Length: 10\r\n", 400},
                        Case{"Content-Length: 10\r\nAuthorization: no\r\n", 401}}) {
    RawConnection conn(s.port);
    ASSERT_TRUE(conn.send(start + c.headers + "\r\n"));
    EXPECT_EQ(conn.answer().status, c.status) << c.headers;
    EXPECT_TRUE(conn.closed_by_peer()) << c.headers;
  }
  // A GET carries no body that could be left behind on the connection.
  {
    RawConnection c(s.port);
    c.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(c.answer().status, 400);
  }
  EXPECT_EQ(s.handled, 0);
  // Within the limit, with its length: read and served, and the connection goes on.
  RawConnection c(s.port);
  c.send(http_request("POST", "/x", s.port, std::string(1000, 'x')));
  auto a = c.answer();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "ok 1000");
  c.send(http_request("POST", "/x", s.port, "{}"));
  EXPECT_EQ(c.answer().body, "ok 2");
}

// Sixty-four idle connections and others kept alive with requests do not keep a newcomer
// out: it is answered while they are held, though none of them times out meanwhile (the
// deadline only guards against a hang).
TEST(HttpServer, HeldConnectionsDoNotKeepOthersOut) {
  HttpOptions options;
  options.limits.idle = std::chrono::minutes(5);
  Served s(options);
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 64; ++i) held.push_back(std::make_unique<RawConnection>(s.port));
  std::vector<std::unique_ptr<RawConnection>> busy;
  for (int i = 0; i < 16; ++i) {
    busy.push_back(std::make_unique<RawConnection>(s.port));
    busy.back()->send(http_request("GET", "/", s.port));
    EXPECT_EQ(busy.back()->answer().status, 200);
  }
  for (int round = 0; round < 3; ++round) EXPECT_EQ(s.get().status, 200) << round;
  EXPECT_EQ(s.handled, 19);
}

// Past the limit for one client, the connection that has waited longest is cut off for the
// newcomer; a connection that stays idle or sends its request too slowly is ended.
TEST(HttpServer, IdleAndSlowConnectionsAreEnded) {
  HttpOptions options;
  options.limits.connections_per_client = 4;
  options.limits.idle = 30s;
  options.limits.request_read = 200ms;
  Served s(options);
  // Connections are taken in on threads of their own, in any order: `oldest` is in before the
  // others connect, and they are all in before the newcomer comes.
  RawConnection oldest(s.port);
  ASSERT_TRUE(oldest.connected());
  ASSERT_TRUE(s.holds(1));
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawConnection>(s.port));
  ASSERT_TRUE(s.holds(4));
  EXPECT_EQ(s.get().status, 200);
  EXPECT_TRUE(oldest.closed_by_peer());

  // Half a request, then nothing: ended once its time is up.
  RawConnection slow(s.port);
  slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n");
  EXPECT_TRUE(slow.closed_by_peer());

  HttpOptions brief;
  brief.limits.idle = 100ms;
  Served t(brief);
  RawConnection quiet(t.port);
  EXPECT_TRUE(quiet.closed_by_peer());
  // Kept alive between requests, ended when idle too long.
  RawConnection kept(t.port);
  kept.send(http_request("GET", "/", t.port));
  EXPECT_EQ(kept.answer().status, 200);
  EXPECT_TRUE(kept.closed_by_peer());
}

// Another listener on the same address, of this process or another of the same user, does
// not get to share its connections: its start fails and says why.
TEST(HttpServer, AnAddressHasOneListener) {
  Served s;
  const std::string address = "127.0.0.1:" + std::to_string(s.port);
  auto second = HttpServer::start(address, [](const HttpRequest&) { return HttpResponse{}; });
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, Errc::busy);
  EXPECT_EQ(second.error().message, "something else listens on " + address);
  EXPECT_EQ(s.get().status, 200);
  // Once it has stopped, the address is free again at once.
  s.http->stop();
  auto after = HttpServer::start(address, [](const HttpRequest&) { return HttpResponse{}; });
  EXPECT_TRUE(after.ok()) << after.error().message;
}

// A client that goes on sending a body refused from its head reads the refusal, whether the
// body comes at once or slowly, instead of having its connection reset under it.
TEST(HttpServer, ARefusedBodyIsDrainedSoTheClientReadsTheAnswer) {
  HttpOptions options;
  options.limits.max_body = 1000;
  Served s(options);
  const std::string body(3u << 20, 'x');
  const std::string head = "POST /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  {
    RawConnection at_once(s.port);
    ASSERT_TRUE(at_once.send(head + body));
    EXPECT_EQ(at_once.answer().status, 413);
    EXPECT_TRUE(at_once.closed_by_peer());
  }
  {
    RawConnection slowly(s.port);
    ASSERT_TRUE(slowly.send(head));
    std::this_thread::sleep_for(50ms);  // the refusal is on its way
    for (std::size_t sent = 0; sent < body.size(); sent += 256u << 10) {
      ASSERT_TRUE(slowly.send(body.substr(sent, 256u << 10))) << sent;
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(slowly.answer().status, 413);
    EXPECT_TRUE(slowly.closed_by_peer());
  }
  EXPECT_EQ(s.handled, 0);
}

// A head the listener refuses or cannot parse ends the connection: what follows it, a
// request hidden in a body among them, is never served.
TEST(HttpServer, AfterABadHeadNothingMoreIsRead) {
  Served s;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(s.port);
  const std::string hidden = http_request("GET", "/hidden", s.port);
  struct Case {
    std::string bytes;
    const char* what;
  };
  for (const Case& c : {Case{"GET / HTTP/1.1\n" + host + "\n\n", "bare line feeds"},
                        Case{"GET /a b HTTP/1.1\r\n" + host + "\r\n\r\n", "a malformed request line"},
                        Case{"BREW / HTTP/1.1\r\n" + host + "\r\n\r\n", "an unknown method"},
                        Case{"GET / HTTP/1.1\r\n\r\n", "no Host"},
                        Case{"GET / HTTP/1.1\r\n" + host + "\r\nContent-Length: x\r\n\r\n", "a bad length"}}) {
    RawConnection conn(s.port);
    ASSERT_TRUE(conn.send(c.bytes + hidden)) << c.what;
    const auto a = conn.answer();
    EXPECT_EQ(a.status, 400) << c.what;
    EXPECT_NE(a.head.find("Connection: close"), std::string::npos) << c.what << "\n" << a.head;
    EXPECT_TRUE(conn.closed_by_peer()) << c.what;
  }
  EXPECT_EQ(s.handled, 0);
  // HTTP/1.0 knew no Host.
  RawConnection old(s.port);
  old.send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old.answer().status, 200);
}

std::size_t threads_of_process() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The threads a burst of connections took end once they have had nothing to do for a while.
TEST(HttpServer, IdleThreadsEnd) {
  HttpOptions options;
  options.limits.idle = 30s;
  options.limits.worker_idle = 100ms;
  Served s(options);
  const std::size_t before = threads_of_process();
  {
    std::vector<std::unique_ptr<RawConnection>> burst;
    for (int i = 0; i < 40; ++i) {
      burst.push_back(std::make_unique<RawConnection>(s.port));
      burst.back()->send(http_request("GET", "/", s.port));
      ASSERT_EQ(burst.back()->answer().status, 200);
    }
    EXPECT_GE(threads_of_process(), before + 40);
  }
  // Each connection's thread sees its end, waits for more work, and ends.
  const auto limit = std::chrono::steady_clock::now() + RawConnection::kHangLimit;
  while (threads_of_process() > before && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(20ms);
  EXPECT_LE(threads_of_process(), before);
  // And the listener goes on serving.
  EXPECT_EQ(s.get().status, 200);
}

TEST(HttpServer, AHandlerThatThrowsIsAnswered500AndTold) {
  Served s;
  EXPECT_EQ(s.get("/throw").status, 500);
  EXPECT_EQ(s.get().status, 200);
  std::lock_guard lock(s.faults_mutex);
  ASSERT_EQ(s.faults.size(), 1u);
  EXPECT_EQ(s.faults[0], "GET /throw: no table");
}

TEST(HttpServer, StoppingEndsHeldConnections) {
  Served s;
  RawConnection idle(s.port);
  RawConnection kept(s.port);
  kept.send(http_request("GET", "/", s.port));
  EXPECT_EQ(kept.answer().status, 200);
  s.http->stop();
  EXPECT_TRUE(idle.closed_by_peer());
  EXPECT_TRUE(kept.closed_by_peer());
}

}  // namespace
}  // namespace vexra::platform::web
