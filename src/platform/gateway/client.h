// The back-office gateway as the server uses it: requests made from named schemas, sent to
// the back office, answered with a result code (result_codes.h) and, on success, the reply's
// fields. HttpClient (http_client.h) is the real one; tests of the logic above may use their
// own.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gateway/request.h"
#include "platform/result.h"

namespace vexra::platform::gateway {

// The [gateway] settings of an installation.
struct Settings {
  std::string url;                              // http(s)://host:port[/prefix] of the back office
  std::string token;                            // shared secret, both directions; never logged
  std::chrono::milliseconds timeout{30000};     // for connecting and for each answer
  std::filesystem::path schema_folder;          // set: schemas are read here, not asked for
  std::string listen;                           // inbound address, host:port on loopback
};

class Client {
 public:
  virtual ~Client() = default;

  // Stamped on every request sent.
  Identity identity;

  // Introduces the server (its identity) and gives the back office's name. An error when the
  // back office does not answer as one.
  virtual Result<std::string> hello() = 0;

  // An empty request (no fields, not ready).
  Request NewRequest() const { return Request(); }

  // A request with the named schema's fields, ready (State 2) or not made, with ErrorCode 2
  // (invalid schema), 3 (schema file not found; SchemaPath names it) or another code when
  // the schema could not be asked for at all.
  virtual Request RequestFromSchema(const std::string& name) = 0;

  // Every schema name there is (sorted); none when they cannot be listed.
  virtual std::vector<std::string> schema_names() = 0;

  // Sends a ready request of a kind and waits at most the time-out for the answer. Gives the
  // result code; on success (-1) the request now carries the reply's fields. A request that
  // is not ready is not sent (3). No answer in time: 5; nobody listening: 0; a refusal or a
  // garbled answer: 1.
  virtual int SendRequest(Request& request, int kind) = 0;

  // Why the last call did not succeed, for the log; "" after a success.
  const std::string& last_error() const { return last_error_; }

 protected:
  std::string last_error_;
};

}  // namespace vexra::platform::gateway
