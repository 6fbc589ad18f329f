/*
 * Implements the gateway Client over HTTP POSTs of JSON to the back office. create splits the
 * configured URL into an origin and a path prefix. HttpClientSlot makes the client once and hands
 * out the same one after that. Every remote call goes through post, which applies the time-outs
 * and the bearer token, turns transport failures and non-200 statuses into result codes, and
 * leaves the reason in last_error_. When a schema folder is set, schemas are read from disk and
 * never asked for over HTTP.
 */
#include "platform/gateway/http_client.h"

#include <httplib.h>

#include <chrono>
#include <utility>

#include "platform/gateway/failure_words.h"
#include "platform/gateway/result_codes.h"
#include "platform/gateway/schema_file.h"
#include "platform/gateway/wire.h"
#include "platform/web/http_server.h"

namespace vexra::platform::gateway {

Result<std::unique_ptr<HttpClient>> HttpClient::create(const Settings& settings) {
  const std::string& url = settings.url;
  if (url.empty()) return Error(Errc::invalid_argument, "no back-office URL");
  const auto scheme_end = url.find("://");
  const std::string scheme = scheme_end == std::string::npos ? "" : url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") {
    return Error(Errc::invalid_argument, "the back-office URL " + url + " is not an http:// or https:// URL");
  }
  // The search starts after "://", so the slashes of the scheme are not taken as the start of the
  // path.
  const auto path_start = url.find('/', scheme_end + 3);
  std::string origin = url.substr(0, path_start);
  std::string prefix = path_start == std::string::npos ? "" : url.substr(path_start);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  if (origin.size() == scheme_end + 3) return Error(Errc::invalid_argument, "the back-office URL names no host");
  return std::unique_ptr<HttpClient>(new HttpClient(settings, std::move(origin), std::move(prefix)));
}

// The client is made on the first call and kept; later calls get the same one whatever settings
// they pass. A failed create stores nothing, so the next call tries again.
Result<Client*> HttpClientSlot::get(const Settings& settings) {
  if (!made_) {
    auto made = HttpClient::create(settings);
    if (!made) return made.error();
    made_ = std::move(*made);
  }
  return made_.get();
}

namespace {

HttpFailure failure_of(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection: return HttpFailure::connect;
    case httplib::Error::ConnectionTimeout: return HttpFailure::connect_timeout;
    case httplib::Error::Read: return HttpFailure::read;
    case httplib::Error::Write: return HttpFailure::write;
    case httplib::Error::SSLConnection: return HttpFailure::tls_handshake;
    case httplib::Error::SSLLoadingCerts: return HttpFailure::tls_certificates;
    case httplib::Error::SSLServerVerification: return HttpFailure::tls_verification;
    case httplib::Error::Canceled: return HttpFailure::cancelled;
    case httplib::Error::ExceedRedirectCount: return HttpFailure::redirects;
    case httplib::Error::Compression: return HttpFailure::compression;
    case httplib::Error::BindIPAddress: return HttpFailure::local_address;
    default: return HttpFailure::unknown;
  }
}

// The host and port of scheme://host[:port], a bracketed IPv6 host without its brackets.
std::pair<std::string, int> host_and_port(const std::string& origin) {
  const std::size_t scheme_end = origin.find("://");
  std::string host = origin.substr(scheme_end + 3);
  // The default port follows the scheme: 443 for https, 80 otherwise.
  int port = origin.compare(0, scheme_end, "https") == 0 ? 443 : 80;
  if (std::string named_host; web::split_listen_address(host, named_host, port)) return {named_host, port};
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, port};
}

}  // namespace

HttpClient::Answer HttpClient::post(const char* path, const std::string& body) {
  Answer a;
  // A new httplib client for each post, so no connection is kept between calls.
  httplib::Client http(origin_);
  http.set_connection_timeout(settings_.timeout);
  http.set_read_timeout(settings_.timeout);
  http.set_write_timeout(settings_.timeout);
  // An empty token sends no Authorization header.
  if (!settings_.token.empty()) http.set_bearer_token_auth(settings_.token);
  const std::string target = prefix_ + path;
  const auto start = std::chrono::steady_clock::now();
  auto res = http.Post(target, body, kJsonType);
  if (!res) {
    FailureContext context;
    context.timeout = settings_.timeout;
    context.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const HttpFailure failure = failure_of(res.error());
    // Only a plain connect failure gets a second attempt to find the reason, which can take up to
    // another time-out.
    if (failure == HttpFailure::connect) {
      const auto [host, port] = host_and_port(origin_);
      context.connect_reason = why_no_connection(host, port, settings_.timeout);
    }
    const FailureText text = failure_text(failure, context);
    a.failure = text.code;
    // last_error_ names the full URL and the reason.
    last_error_ = origin_ + target + ": " + text.words;
    return a;
  }
  // Any status other than 200 is kFailed; 401 and 403 add that the token was refused.
  if (res->status != 200) {
    a.failure = kFailed;
    last_error_ = origin_ + target + " answered HTTP " + std::to_string(res->status) +
                  (res->status == 401 || res->status == 403 ? " (the token was refused)" : "");
    return a;
  }
  a.ok = true;
  a.body = std::move(res->body);
  last_error_.clear();
  return a;
}

Result<std::string> HttpClient::hello() {
  auto a = post(kHelloPath, encode_hello(identity));
  // No answer in time becomes Errc::timeout; every other transport failure becomes
  // connection_lost.
  if (!a.ok) return Error(a.failure == kNoResponse ? Errc::timeout : Errc::connection_lost, last_error_);
  auto parsed = decode_hello_answer(a.body);
  if (!parsed) {
    last_error_ = "the answer to hello is not the back office's: " + parsed.error().message;
    return Error(Errc::parse, last_error_);
  }
  return *parsed;
}

Request HttpClient::RequestFromSchema(const std::string& name) {
  // A schema folder takes priority: the file's reason, or "" on success, becomes last_error_.
  if (!settings_.schema_folder.empty()) {
    std::string why;
    Request r = request_from_schema_file(settings_.schema_folder, name, &why);
    last_error_ = why;
    return r;
  }
  // A name that fails valid_schema_name is refused before anything is sent.
  if (!valid_schema_name(name)) {
    last_error_ = "\"" + name + "\" is not a schema name";
    return Request::not_made(name, "", Request::kInvalidSchema);
  }
  auto a = post(kSchemaPath, encode_schema_query(name));
  // A failed post gives its result code, except kNoListener, which is reported here as kFailed.
  if (!a.ok) return Request::not_made(name, "", a.failure == kNoListener ? kFailed : a.failure);
  auto r = decode_schema_answer(a.body);
  if (!r) {
    last_error_ = "the schema answer is garbled: " + r.error().message;
    return Request::not_made(name, "", Request::kInvalidSchema);
  }
  return std::move(*r);
}

std::vector<std::string> HttpClient::schema_names() {
  if (!settings_.schema_folder.empty()) return schema_names_in(settings_.schema_folder);
  auto a = post(kSchemasPath, "{}");
  // A failed post gives no names, and the reason stays in last_error_.
  if (!a.ok) return {};
  auto names = decode_schema_list(a.body);
  if (!names) {
    last_error_ = "the schema list is garbled: " + names.error().message;
    return {};
  }
  return std::move(*names);
}

int HttpClient::SendRequest(Request& request, int kind) {
  // A request that is not ready is refused without a post.
  if (request.State() != Request::kReady) {
    last_error_ = "the request is not ready: not sent";
    return kInvalidRequest;
  }
  WireRequest w{kind, identity, request.schema_name(), request.fields()};
  auto a = post(kRequestPath, encode_request(w));
  if (!a.ok) return a.failure;
  auto reply = decode_reply(a.body);
  if (!reply) {
    last_error_ = "the answer is garbled: " + reply.error().message;
    return kFailed;
  }
  // Only a success replaces the request's fields with the reply's; any other result leaves the
  // request as it was.
  if (reply->result == kSuccess) request.take_reply(std::move(reply->fields));
  return reply->result;
}

}  // namespace vexra::platform::gateway
