// A back office for tests and the demo: a small real HTTP server that speaks the gateway's
// conversation (platform/gateway/wire.h). It answers schemas from the files of a schema
// folder and requests by script, records what it was sent, and can send the server requests
// of its own (ID updates).
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gateway/request.h"
#include "platform/result.h"

namespace vexra::testing {

// How the back office answers a request.
struct FakeReply {
  int result = -1;
  bool echo = true;          // the request's fields come back in the reply
  bool give_app_no = true;   // an APPNO field: app_no, or a fresh "<prefix><n>" when that is empty
  std::string app_no;
  std::vector<platform::gateway::Field> extra;  // further fields, replacing echoed ones of the same name
  std::chrono::milliseconds delay{0};           // before answering

  static FakeReply with_result(int code) {
    FakeReply r;
    r.result = code;
    return r;
  }
};

// One request received.
struct FakeReceived {
  int kind = 0;
  platform::gateway::Identity identity;
  std::string schema;
  std::vector<platform::gateway::Field> fields;

  std::string value(const std::string& name) const;
};

class FakeBackOffice {
 public:
  struct Options {
    std::string listen = "127.0.0.1:0";  // port 0: a free one
    std::string token = "back-office-token";
    std::filesystem::path schemas;       // the schema folder
    std::string app_no_prefix = "BC";
    std::string name = "Fake back office";
  };

  // Errors: the address cannot be bound.
  static Result<std::unique_ptr<FakeBackOffice>> start(Options options);
  ~FakeBackOffice();

  int port() const;
  std::string url() const;  // http://127.0.0.1:<port>
  const Options& options() const;

  // The reply to requests of every schema, or of one schema (which wins).
  void reply_with(FakeReply reply);
  void reply_to_schema(const std::string& schema, FakeReply reply);

  std::vector<FakeReceived> requests() const;
  std::vector<platform::gateway::Identity> hellos() const;
  std::vector<std::string> schemas_asked() const;
  int refused() const;  // calls without the right token

  // Sends a request of a kind to a server's listener at url (http://host:port) and gives its
  // result code. Errors: no answer, or an answer that is not a result (Errc::refused for 401).
  static Result<int> send_request(const std::string& url, const std::string& token, int kind,
                                  const std::vector<platform::gateway::Field>& fields,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

  struct Impl;

 private:
  explicit FakeBackOffice(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vexra::testing
