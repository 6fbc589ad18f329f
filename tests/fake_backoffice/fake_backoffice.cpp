#include "fake_backoffice/fake_backoffice.h"

#include <httplib.h>

#include <thread>

#include "platform/gateway/listener.h"
#include "platform/gateway/schema_file.h"
#include "platform/gateway/wire.h"
#include "platform/text/case.h"

namespace vexra::testing {

namespace gw = platform::gateway;

// Returns the first field whose name matches without regard to case, or "" when none does, so a
// missing field and an empty value look alike.
std::string FakeReceived::value(const std::string& name) const {
  for (const auto& f : fields)
    if (platform::text::iequals(f.name, name)) return f.value;
  return "";
}

struct FakeBackOffice::Impl {
  Options options;
  httplib::Server http;
  std::thread thread;
  int port = 0;

  // The fields from here on are shared by the handlers and the test thread and are read or written
  // only under this mutex.
  mutable std::mutex mutex;
  FakeReply default_reply;
  std::map<std::string, FakeReply> by_schema;
  std::vector<FakeReceived> requests;
  std::vector<gw::Identity> hellos;
  std::vector<std::string> schemas_asked;
  int refused = 0;
  // The first generated APPNO is app_no_prefix followed by 1001; each generated number advances
  // the counter.
  int next_app_no = 1001;

  // On a token mismatch this counts the refusal and sets 401; the caller must then return without
  // answering.
  bool allowed(const httplib::Request& req, httplib::Response& res) {
    if (gw::tokens_equal(gw::bearer_token(req.get_header_value("Authorization")), options.token)) return true;
    std::lock_guard lock(mutex);
    ++refused;
    res.status = 401;
    return false;
  }

  void hello(const httplib::Request& req, httplib::Response& res) {
    if (!allowed(req, res)) return;
    auto identity = gw::decode_hello(req.body);
    // A body that does not decode gets 400 and is not recorded.
    if (!identity) {
      res.status = 400;
      return;
    }
    std::lock_guard lock(mutex);
    hellos.push_back(*identity);
    res.set_content(gw::encode_hello_answer(options.name), gw::kJsonType);
  }

  void schema(const httplib::Request& req, httplib::Response& res) {
    if (!allowed(req, res)) return;
    auto name = gw::decode_schema_query(req.body);
    if (!name) {
      res.status = 400;
      return;
    }
    {
      std::lock_guard lock(mutex);
      schemas_asked.push_back(*name);
    }
    // The answer is built from the schema files outside the lock; only the recording needs it.
    res.set_content(gw::encode_schema_answer(gw::request_from_schema_file(options.schemas, *name)), gw::kJsonType);
  }

  void schemas(const httplib::Request& req, httplib::Response& res) {
    if (!allowed(req, res)) return;
    res.set_content(gw::encode_schema_list(gw::schema_names_in(options.schemas)), gw::kJsonType);
  }

  void request(const httplib::Request& req, httplib::Response& res) {
    if (!allowed(req, res)) return;
    auto r = gw::decode_request(req.body);
    if (!r) {
      res.status = 400;
      return;
    }
    FakeReply reply;
    gw::WireReply answer;
    {
      std::lock_guard lock(mutex);
      requests.push_back({r->kind, r->identity, r->schema, r->fields});
      auto it = by_schema.find(r->schema);
      // The reply is copied under the lock, so a reply set later does not change a request already
      // being answered.
      reply = it == by_schema.end() ? default_reply : it->second;
      answer.result = reply.result;
      if (reply.echo) answer.fields = r->fields;
      // put overwrites a field of the same name, ignoring case, or appends it. So APPNO and the
      // extra fields override any echoed field of that name.
      auto put = [&](const gw::Field& f) {
        for (auto& a : answer.fields)
          if (platform::text::iequals(a.name, f.name)) {
            a.value = f.value;
            return;
          }
        answer.fields.push_back(f);
      };
      if (reply.give_app_no) {
        put({"APPNO", reply.app_no.empty() ? options.app_no_prefix + std::to_string(next_app_no++) : reply.app_no});
      }
      for (const auto& f : reply.extra) put(f);
    }
    // The delay runs after the lock is released, so a slow reply does not hold up other requests
    // or the accessors.
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.set_content(gw::encode_reply(answer), gw::kJsonType);
  }
};

Result<std::unique_ptr<FakeBackOffice>> FakeBackOffice::start(Options options) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  // The handlers capture a reference to Impl; it lives on the heap, so the reference stays valid
  // when impl moves into the FakeBackOffice.
  Impl& self = *impl;
  self.http.Post(gw::kHelloPath, [&self](const httplib::Request& q, httplib::Response& r) { self.hello(q, r); });
  self.http.Post(gw::kSchemaPath, [&self](const httplib::Request& q, httplib::Response& r) { self.schema(q, r); });
  self.http.Post(gw::kSchemasPath, [&self](const httplib::Request& q, httplib::Response& r) { self.schemas(q, r); });
  self.http.Post(gw::kRequestPath, [&self](const httplib::Request& q, httplib::Response& r) { self.request(q, r); });
  std::string host;
  int port = 0;
  if (!gw::split_listen_address(self.options.listen, host, port)) {
    return Error(Errc::invalid_argument, "not a host:port address: " + self.options.listen);
  }
  // Port 0 asks for any free port; a failed bind gives -1, which is reported as an error.
  self.port = port == 0 ? self.http.bind_to_any_port(host) : (self.http.bind_to_port(host, port) ? port : -1);
  if (self.port < 0) return Error(Errc::io, "cannot listen on " + self.options.listen);
  self.thread = std::thread([&self] { self.http.listen_after_bind(); });
  // Waits at most about 5 seconds, 1 ms at a time, for the listener to run; it returns the server
  // even if the listener never starts.
  for (int i = 0; i < 5000 && !self.http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<FakeBackOffice>(new FakeBackOffice(std::move(impl)));
}

FakeBackOffice::FakeBackOffice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FakeBackOffice::~FakeBackOffice() {
  // listen_after_bind blocks until stop, so stop must come before the join.
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeBackOffice::port() const { return impl_->port; }
std::string FakeBackOffice::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
const FakeBackOffice::Options& FakeBackOffice::options() const { return impl_->options; }

void FakeBackOffice::reply_with(FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->default_reply = std::move(reply);
}

void FakeBackOffice::reply_to_schema(const std::string& schema, FakeReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->by_schema[schema] = std::move(reply);
}

std::vector<FakeReceived> FakeBackOffice::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<gw::Identity> FakeBackOffice::hellos() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->hellos;
}

std::vector<std::string> FakeBackOffice::schemas_asked() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->schemas_asked;
}

int FakeBackOffice::refused() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refused;
}

Result<int> FakeBackOffice::send_request(const std::string& url, const std::string& token, int kind,
                                         const std::vector<gw::Field>& fields, std::chrono::milliseconds timeout) {
  httplib::Client http(url);
  http.set_connection_timeout(timeout);
  http.set_read_timeout(timeout);
  // With an empty token no Authorization header is sent; this server answers that with 401, which
  // becomes a refused error.
  if (!token.empty()) http.set_bearer_token_auth(token);
  gw::WireRequest w;
  w.kind = kind;
  w.fields = fields;
  auto res = http.Post(gw::kRequestPath, gw::encode_request(w), gw::kJsonType);
  if (!res) return Error(Errc::connection_lost, url + ": " + httplib::to_string(res.error()));
  if (res->status == 401) return Error(Errc::refused, "the server refused the token");
  auto reply = gw::decode_reply(res->body);
  // A reply with any status other than 401 that fails to decode becomes a parse error that names
  // the HTTP status.
  if (!reply) return Error(Errc::parse, "HTTP " + std::to_string(res->status) + ": " + reply.error().message);
  return reply->result;
}

}  // namespace vexra::testing
