/*
 * Serves the operator's console over HTTP: the static page files, a sign-in window that WebSignIn
 * relays to the start-up code, and JSON routes for state, dialogs, views, menu items and named
 * calls. The listener first runs screen() on each request's head, then handle(), which checks an
 * ended run, the POST content type and origin, the sign-in routes, the session cookie, and finally
 * the CSRF token and exit flag before dispatching. Anything that touches the server goes through
 * work_ or host_, and the routes wait on the futures they return. exit_mutex_ guards exit_,
 * ended_text_ and ended_read_ and wakes wait_for_exit() and ended(); view_mutex_ guards view_, and
 * signed_in_mutex_ guards the signed-in data set.
 */
#include "app/console_web.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/listener_log.h"
#include "app/menu_actions.h"
#include "app/server.h"
#include "app/state_read.h"
#include "console/answer_json.h"
#include "console/calls.h"
#include "console/file_dialog.h"
#include "console/menus.h"
#include "console/sign_in.h"
#include "console/tree.h"
#include "console/web_assets.h"
#include "core/status_log.h"

namespace vexra::app {

using console::Json;
using platform::web::HttpRequest;
using platform::web::HttpResponse;
namespace ui = platform::ui;

namespace {

// Session cookie name: session_reply() sets it and cookie_token() reads it back.
constexpr const char* kCookie = "vexra_session";
// Pause added to every failed password. With the gate's count of tries, this bounds how fast
// passwords can be guessed.
constexpr auto kFailedSignInDelay = std::chrono::seconds(1);
// Longest wait for the work thread on state reads, the sign-in dialog read and answers. State
// reads and answers reply 503 after it; the sign-in read simply omits the dialog.
constexpr auto kStateWait = std::chrono::seconds(5);
// Verbose rows asked for by each /api/state read.
constexpr std::size_t kVerboseRows = 200;
// A sign-in's password and data set name, with room to spare.
constexpr std::size_t kSignedOutMaxBody = 16 * 1024;

// Every JSON reply is serialised by answer_json and carries no extra headers.
HttpResponse json_reply(int status, const Json& body) { return {status, "application/json", console::answer_json(body), {}}; }
HttpResponse ok(const Json& result = nullptr) { return json_reply(200, {{"ok", true}, {"result", result}}); }
HttpResponse fail(int status, const std::string& error) { return json_reply(status, {{"ok", false}, {"error", error}}); }

// Splits the Cookie header on ';' and strips leading spaces; e.g. "a=1; vexra_session=abc" gives
// "abc". The first match wins, and an absent cookie gives an empty string.
std::string cookie_token(const HttpRequest& req) {
  const std::string cookies = req.header("cookie");
  const std::string key = std::string(kCookie) + "=";
  for (std::size_t pos = 0; pos < cookies.size();) {
    std::size_t end = cookies.find(';', pos);
    if (end == std::string::npos) end = cookies.size();
    std::string part = cookies.substr(pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    // rfind(key, 0) == 0 is a prefix test, so "vexra_session_x=" does not match because the key
    // includes the '='.
    if (part.rfind(key, 0) == 0) return part.substr(key.size());
    // Skips the ';'. After the last part pos passes the size and the loop ends.
    pos = end + 1;
  }
  return "";
}

// Any value without its own case, including none, is named "none".
const char* icon_name(ui::Icon i) {
  switch (i) {
    case ui::Icon::critical: return "critical";
    case ui::Icon::question: return "question";
    case ui::Icon::exclamation: return "exclamation";
    case ui::Icon::information: return "information";
    case ui::Icon::none: break;
  }
  return "none";
}

// The buttons of a box, in order, by the names the page sends back.
std::vector<std::string> button_names(ui::Buttons b) {
  switch (b) {
    case ui::Buttons::ok: return {"ok"};
    case ui::Buttons::ok_cancel: return {"ok", "cancel"};
    case ui::Buttons::abort_retry_ignore: return {"abort", "retry", "ignore"};
    case ui::Buttons::yes_no_cancel: return {"yes", "no", "cancel"};
    case ui::Buttons::yes_no: return {"yes", "no"};
    case ui::Buttons::retry_cancel: return {"retry", "cancel"};
  }
  // Reached only for a value the switch does not list; it falls back to a single OK button.
  return {"ok"};
}

// Maps the page's button names back to answers. An unknown name gives nullopt, and answer()
// replies 400.
std::optional<ui::Answer> answer_named(const std::string& name) {
  static const std::map<std::string, ui::Answer> answers = {
      {"ok", ui::Answer::ok},       {"cancel", ui::Answer::cancel}, {"abort", ui::Answer::abort},
      {"retry", ui::Answer::retry}, {"ignore", ui::Answer::ignore}, {"yes", ui::Answer::yes},
      {"no", ui::Answer::no}};
  auto it = answers.find(name);
  if (it == answers.end()) return std::nullopt;
  return it->second;
}

// The open dialog as the page draws it. A password is never in it.
Json dialog_json(const QueuedHost::OpenBox& box) {
  // The id comes back with the page's answer so that host_.answer() can tell which box is meant.
  Json d = {{"id", box.id}};
  std::visit(
      [&d](const auto& shown) {
        using T = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<T, ui::Box>) {
          d["kind"] = "box";
          d["text"] = shown.text;
          // A box without a title is shown under the product name.
          d["title"] = shown.title.empty() ? "Vexra Server" : shown.title;
          d["icon"] = icon_name(shown.icon);
          d["buttons"] = button_names(shown.buttons);
          d["default_button"] = shown.default_button;
        } else if constexpr (std::is_same_v<T, ui::Question>) {
          d["kind"] = "question";
          d["text"] = shown.prompt;
          d["title"] = shown.title;
          d["default_answer"] = shown.default_answer;
          d["filter"] = shown.filter;
          d["max_length"] = shown.max_length;
        } else if constexpr (std::is_same_v<T, ui::TextEdit>) {
          d["kind"] = "editor";
          d["title"] = shown.title;
          d["default_answer"] = shown.text;
        } else if constexpr (std::is_same_v<T, QueuedHost::PasswordAsk>) {
          d["kind"] = "password";
          d["title"] = shown.title;
        } else {
          d["kind"] = "file";
          d["title"] = shown.title;
          d["filter"] = shown.filter;
          d["pattern"] = shown.pattern;
          d["initial_folder"] = shown.initial_folder;
        }
      },
      box.shown);
  return d;
}

Json toolbar_json(const console::Toolbar& t) {
  // BC-SYNC is always enabled; the other buttons follow the toolbar state.
  return {{"shown", t.shown}, {"ADD", t.add}, {"SUB", t.sub}, {"BC-REG", t.bc_reg}, {"BC-SYNC", true},
          {"ARCHIVE", t.archive}};
}

Json view_json(const console::ViewState& v) {
  Json out = {{"caption", v.strViewCaption()},
              {"toolbar", toolbar_json(v.toolbar())},
              {"help", v.help()},
              {"banner", v.banner()}};
  // key, module and page are present only while a view is open.
  if (v.view()) {
    out["key"] = v.view()->key;
    out["module"] = v.view()->module;
    out["page"] = v.view()->page;
  }
  return out;
}

// An empty body counts as an empty object, so POSTs without arguments pass. Parsing with
// exceptions off yields a discarded value on bad JSON, and valid JSON that is not an object (e.g.
// [1]) is refused too.
Json parse_body(const HttpRequest& req, bool& good) {
  good = true;
  if (req.body.empty()) return Json::object();
  Json j = Json::parse(req.body, nullptr, false);
  good = !j.is_discarded() && j.is_object();
  return j;
}

// A missing or non-string argument reads as the empty string.
std::string text_arg(const Json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The page files anybody may fetch: those of the sign-in page.
bool public_file(const std::string& path) {
  return path == "/" || path == "/index.html" || path == "/app.js" || path == "/style.css" ||
         path == "/dialogs.js" || path == "/logo.svg";
}

// no-store makes the browser fetch each file anew instead of keeping a copy.
HttpResponse asset(const std::string& path) {
  auto a = console::find_web_asset(path);
  if (!a) return fail(404, "not found");
  HttpResponse r{200, a->content_type, std::string(a->body), {}};
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

}  // namespace

// sign_in_ gets a callback that starts the listener, logs a failure and returns whether it
// listens. The calls are registered here, before listen() can let any request in.
ConsoleWeb::ConsoleWeb(Server& server, WorkThread& work, QueuedHost& host, console::SessionGate::Limits limits)
    : server_(server),
      work_(work),
      host_(host),
      sign_in_(work,
               [this] {
                 auto st = listen();
                 if (!st.ok()) core::log_failure(server_, "Console", st.error());
                 return st.ok();
               }),
      gate_(limits) {
  console::register_all_calls(calls_);
}

ConsoleWeb::~ConsoleWeb() { stop(); }

Status ConsoleWeb::listen() {
  // A second call does nothing while a listener exists.
  if (http_) return {};
  // Read by the listener's threads: set before they run.
  logo_path_ = std::filesystem::path(server_.local.CentralPath) / "LOGO.JPG";
  platform::web::HttpOptions options;
  // Only the console's own address: a page of another site that has its name point here
  // (DNS rebinding) gets nothing, not even a sign-in.
  options.own_host_only = true;
  options.screen = [this](const HttpRequest& head) { return screen(head); };
  options.on_fault = [this](const std::string& what) { log_from_listener(work_, server_, "Console", what); };
  // handle() runs for every request that screen() lets through.
  auto started = platform::web::HttpServer::start(server_.installation.ConsoleListen,
                                                  [this](const HttpRequest& req) { return handle(req); },
                                                  std::move(options));
  if (!started) return started.error();
  http_ = std::move(*started);
  std::string host = server_.installation.ConsoleListen.substr(0, server_.installation.ConsoleListen.rfind(':'));
  const std::string address = "http://" + host + ":" + std::to_string(http_->port()) + "/";
  core::log_line(server_, "Console at " + address);
  std::cout << "Vexra Server console: " << address << std::endl;
  return {};
}

// 0 until listen() has succeeded.
int ConsoleWeb::port() const { return http_ ? http_->port() : 0; }

// Returns once exit_ is set by stop() or by a successful Exit menu item.
void ConsoleWeb::wait_for_exit() {
  std::unique_lock lock(exit_mutex_);
  exit_cv_.wait(lock, [this] { return exit_; });
}

// exit_ is set under the lock before the notify so that a waiter cannot miss it. The listener is
// stopped last; the destructor runs this too.
void ConsoleWeb::stop() {
  {
    std::lock_guard lock(exit_mutex_);
    exit_ = true;
  }
  exit_cv_.notify_all();
  if (http_) http_->stop();
}

// Records the reason at once. With no sign-in in this run it returns straight away; otherwise it
// waits (releasing the lock) until ended_answer() marks the reason read, or until wait runs out.
void ConsoleWeb::ended(const std::string& text, std::chrono::milliseconds wait) {
  std::unique_lock lock(exit_mutex_);
  ended_text_ = text;
  if (!signed_in_) return;
  exit_cv_.wait_for(lock, wait, [this] { return ended_read_; });
}

// Every /api/ request gets the reason, but only one carrying a live session cookie marks it read.
// A stranger's request therefore does not release ended() early.
std::optional<std::string> ConsoleWeb::ended_answer(const HttpRequest& req) {
  std::lock_guard lock(exit_mutex_);
  if (!ended_text_) return std::nullopt;
  // notify_all wakes ended(), which is waiting for ended_read_.
  if (!ended_read_ && gate_.find(cookie_token(req), console::SessionGate::Clock::now())) {
    ended_read_ = true;
    exit_cv_.notify_all();
  }
  return ended_text_;
}

std::optional<HttpResponse> ConsoleWeb::screen(const HttpRequest& head) {
  // Before sign-in only small requests come: a large body is refused before it is read.
  if (head.content_length <= kSignedOutMaxBody) return std::nullopt;
  if (gate_.find(cookie_token(head), console::SessionGate::Clock::now())) return std::nullopt;
  return fail(413, "Sign in first");
}

HttpResponse ConsoleWeb::handle(const HttpRequest& req) {
  const std::string& path = req.path;
  // The public page files and the logo are answered before any session or ended check.
  if (req.method == "GET" && public_file(path)) return asset(path);
  if (req.method == "GET" && path == "/logo") return logo();
  if (path.rfind("/api/", 0) == 0) {
    // Checked ahead of method, content-type and session checks, so every /api/ request sees the
    // reason.
    if (auto text = ended_answer(req)) return fail(410, *text);
  }
  if (req.method == "POST") {
    // Another site's page cannot send JSON here without asking first (which is never
    // answered), nor from our own origin.
    if (req.header("content-type").rfind("application/json", 0) != 0) return fail(415, "JSON only");
    const std::string origin = req.header("origin");
    if (!origin.empty() && origin != "http://" + req.header("host")) return fail(403, "Foreign origin");
  }
  // Sign-in routes need no session and carry no CSRF token.
  if (path.rfind("/api/signin", 0) == 0) return sign_in_request(req);

  const auto now = console::SessionGate::Clock::now();
  const std::string token = cookie_token(req);
  auto session = gate_.find(token, now);
  if (!session) return fail(401, "Sign in first");
  if (req.method == "GET") {
    if (path == "/api/session") return ok({{"csrf", session->csrf}});
    if (path == "/api/shell") return shell();
    if (path == "/api/state") return state();
    if (path == "/api/files") return folder(req);
    // Unknown /api/ paths get 404 instead of falling through to the asset lookup.
    if (path.rfind("/api/", 0) == 0) return fail(404, "not found");
    return asset(path);
  }
  if (req.method != "POST") return fail(405, "method not allowed");
  // Every POST under a session needs the CSRF token handed out at sign-in.
  if (!gate_.check_csrf(token, req.header("x-csrf-token"), now)) return fail(403, "Bad or missing CSRF token");
  {
    std::lock_guard lock(exit_mutex_);
    // After Exit or stop(), new POSTs are refused.
    if (exit_) return fail(409, "Vexra Server is closing");
  }
  bool good = false;
  const Json args = parse_body(req, good);
  if (!good) return fail(400, "The request body is not a JSON object");
  if (path == "/api/view") return open_view(args);
  if (path == "/api/answer") return answer(args);
  // 12 is the length of "/api/action/", and 10 below that of "/api/call/".
  if (path.rfind("/api/action/", 0) == 0) return action(path.substr(12));
  if (path.rfind("/api/call/", 0) == 0) return call(path.substr(10), args);
  return fail(404, "not found");
}

HttpResponse ConsoleWeb::sign_in_request(const HttpRequest& req) {
  // Empty while the sign-in window is not open.
  const auto form = sign_in_.shown();
  if (req.method == "GET") {
    // Signed in once already: the window never opens again in this run, but once the page
    // signed in has gone a new page may take the console over.
    if (!form) {
      Json out = {{"open", false}, {"signed_in", signed_in_.load()}, {"take_over", false}};
      // A take-over is offered only after the run's sign-in, and only while the gate reports no
      // session in use.
      if (signed_in_ && !gate_.in_use(console::SessionGate::Clock::now())) {
        std::lock_guard lock(signed_in_mutex_);
        out["take_over"] = true;
        out["user"] = "MANAGER";
        out["data_set"] = signed_in_data_set_;
      }
      return ok(out);
    }
    Json out = {{"open", true}, {"user", form->user}, {"data_sets", form->data_sets}, {"data_set", form->data_set}};
    // A box raised during the sign-in (a missing user, a data set that cannot be read).
    auto snap = read_state(work_, server_, host_, 0);
    // If the work thread is slow, the answer simply goes without the dialog.
    if (snap.wait_for(kStateWait) == std::future_status::ready) {
      auto s = snap.get();
      if (s && s->box) out["dialog"] = dialog_json(*s->box);
    }
    return ok(out);
  }
  if (req.method != "POST") return fail(405, "method not allowed");
  bool good = false;
  const Json args = parse_body(req, good);
  if (!good) return fail(400, "The request body is not a JSON object");
  // Boxes shown before anyone signs in are answered from the sign-in page.
  if (req.path == "/api/signin/answer") {
    // Only while the window is open; after sign-in, boxes go through /api/answer with a session.
    if (!form) return fail(403, "Sign in first");
    return answer(args);
  }
  console::SignInAttempt attempt;
  const auto now = console::SessionGate::Clock::now();
  if (req.path == "/api/signin") {
    // Counted before it is judged: tries sent at once cannot outrun the limit.
    if (auto st = gate_.try_sign_in(now); !st.ok()) return fail(429, st.error().message);
    attempt.kind = console::SignInAttempt::Kind::ok;
    attempt.password = text_arg(args, "password");
    attempt.data_set = text_arg(args, "data_set");
  } else if (req.path == "/api/signin/cancel") {
    attempt.kind = console::SignInAttempt::Kind::cancel;
  } else if (req.path == "/api/signin/dataset") {
    attempt.kind = console::SignInAttempt::Kind::pick;
    attempt.data_set = text_arg(args, "name");
  } else {
    return fail(404, "not found");
  }
  // After the run's sign-in, a password try is a take-over. Cancel or data-set picks fall through
  // to the 409 below.
  if (!form && signed_in_ && attempt.kind == console::SignInAttempt::Kind::ok) return take_over(attempt.password);
  if (!form) return fail(409, "The sign-in window is not open");
  // Copied before attempt is moved into submit().
  const std::string data_set = attempt.data_set;
  auto verdict_future = sign_in_.submit(std::move(attempt));
  // The start-up code judges the attempt; the reply waits for it for up to two minutes.
  if (verdict_future.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    return fail(503, "Vexra Server did not answer");
  }
  const WebSignIn::Verdict verdict = verdict_future.get();
  // Only password tries are slowed and answered 403. A refused cancel or pick returns ok with
  // closed and message.
  const bool password_try = req.path == "/api/signin";
  if (password_try && !verdict.signed_in) {
    // Slows guessing down; the work thread is not held by it.
    std::this_thread::sleep_for(kFailedSignInDelay);
    return fail(403, verdict.message);
  }
  if (!verdict.signed_in) return ok({{"closed", verdict.closed}, {"message", verdict.message}});
  {
    std::lock_guard lock(signed_in_mutex_);
    // Kept for the take-over offer that GET /api/signin shows.
    signed_in_data_set_ = data_set;
  }
  // The session is opened before signed_in_ is set, so a page reading signed_in_ true can find a
  // session in use.
  const auto session = gate_.open(now);
  signed_in_ = true;
  return session_reply(session);
}

HttpResponse ConsoleWeb::session_reply(const console::SessionGate::Session& session) {
  HttpResponse r = ok({{"csrf", session.csrf}});
  // HttpOnly keeps page scripts from reading the token, and SameSite=Strict keeps other sites'
  // requests from sending it. The CSRF token goes in the body for the X-CSRF-Token header.
  r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + session.token + "; Path=/; HttpOnly; SameSite=Strict");
  return r;
}

HttpResponse ConsoleWeb::take_over(const std::string& password) {
  // The password is judged on the work thread, which owns the MANAGER loaded at the sign-in;
  // it does so inside a box that waits, or between the steps of a job, as it answers a box.
  auto judged = work_.request(EventKind::answer, [this, password] {
    return console::manager_password_again(server_, password);
  });
  // Same two-minute limit as a first sign-in.
  if (judged.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    return fail(503, "Vexra Server did not answer");
  }
  const Result<bool> good = judged.get();
  // An error instead of a verdict means the work thread gave no judgement.
  if (!good) return fail(503, "Vexra Server has stopped");
  if (!*good) {
    // Slowed down as any failed sign-in; the gate counted it already.
    std::this_thread::sleep_for(kFailedSignInDelay);
    return fail(403, console::kInvalidPassword);
  }
  // The gate may still refuse; its message goes out with 429.
  auto session = gate_.take_over(console::SessionGate::Clock::now());
  if (!session) return fail(429, session.error().message);
  // Written on the work thread, which alone writes the log; nothing waits for it.
  static_cast<void>(work_.request(EventKind::read, [this] {
    core::log_line(server_,
                   "Console: MANAGER signed in from another page; the session of the page that had gone ended");
  }));
  return session_reply(*session);
}

// The tree, views and menus come from fixed tables; only the current view needs view_mutex_.
HttpResponse ConsoleWeb::shell() {
  Json tree = Json::array();
  for (const auto& n : console::tree_nodes()) {
    tree.push_back({{"key", n.key}, {"text", n.text}, {"parent", n.parent}, {"image", n.image}});
  }
  Json views = Json::array();
  for (const auto& v : console::view_table()) {
    views.push_back({{"key", v.key}, {"caption", v.caption}, {"module", v.module}, {"page", v.page}});
  }
  Json menus = Json::array();
  for (const auto& m : console::main_menus()) {
    Json items = Json::array();
    for (const auto& i : m.items) items.push_back({{"id", i.id}, {"caption", i.caption}});
    menus.push_back({{"id", m.id}, {"caption", m.caption}, {"items", items}});
  }
  std::lock_guard lock(view_mutex_);
  return ok({{"tree", tree},
             {"views", views},
             {"menus", menus},
             {"view", view_json(view_)},
             {"calls", calls_.names()}});
}

// Waits up to kStateWait for a snapshot from the work thread.
HttpResponse ConsoleWeb::state() {
  auto snap = read_state(work_, server_, host_, kVerboseRows);
  if (snap.wait_for(kStateWait) != std::future_status::ready) return fail(503, "Vexra Server is busy");
  auto s = snap.get();
  if (!s) return fail(503, s.error().message);
  Json cells = Json::object();
  // JSON object keys are strings, so column 3 becomes "3".
  for (const auto& [col, text] : s->status_cells) cells[std::to_string(col)] = text;
  Json rows = Json::array();
  // Each verbose row is sent as a two-element array [time, message].
  for (const auto& [time, message] : s->verbose_rows) rows.push_back({time, message});
  Json out = {{"cells", cells},
              {"progress", {{"value", s->progress.first}, {"max", s->progress.second}}},
              {"verbose", rows},
              {"verbose_shown", s->run.blnVerboseShown},
              {"job", s->job ? Json(*s->job) : Json(nullptr)},
              {"dialog", s->box ? dialog_json(*s->box) : Json(nullptr)}};
  return ok(out);
}

HttpResponse ConsoleWeb::open_view(const Json& args) {
  // A missing key reads as "", and opened tells whether view_ accepted the key; the view is
  // returned either way.
  const std::string key = text_arg(args, "key");
  std::lock_guard lock(view_mutex_);
  const bool opened = view_.open(key);
  Json out = view_json(view_);
  out["opened"] = opened;
  return ok(out);
}

// The button form takes precedence when both button and text are present. A null text is sent as
// nullopt, meaning the box was cancelled.
HttpResponse ConsoleWeb::answer(const Json& args) {
  auto id = args.find("id");
  if (id == args.end() || !id->is_number_integer()) return fail(400, "answer: id must be a whole number");
  std::future<Status> given;
  if (auto b = args.find("button"); b != args.end()) {
    auto button = b->is_string() ? answer_named(b->get<std::string>()) : std::nullopt;
    if (!button) return fail(400, "answer: unknown button");
    given = host_.answer(id->get<int>(), *button);
  } else {
    auto t = args.find("text");
    if (t == args.end() || !(t->is_string() || t->is_null())) return fail(400, "answer: text must be a text or null");
    given = host_.answer(id->get<int>(), t->is_null() ? std::nullopt : std::optional<std::string>(t->get<std::string>()));
  }
  if (given.wait_for(kStateWait) != std::future_status::ready) return fail(503, "Vexra Server is busy");
  auto st = given.get();
  // host_ refused the answer, e.g. an id that is no longer open; its message goes back with 409.
  if (!st) return fail(409, st.error().message);
  return ok();
}

// Unknown ids are refused before any job is queued.
HttpResponse ConsoleWeb::action(const std::string& id) {
  const console::MenuItem* item = console::find_menu_item(id);
  if (!item) return fail(404, "no menu item " + id);
  auto done = work_.request_job(console::menu_item_text(*item), [this, id]() -> Status {
    auto st = run_menu_item(server_, id);
    // A successful Exit item sets exit_ and wakes wait_for_exit() from the job itself.
    if (st && id == kExitItem) {
      {
        std::lock_guard lock(exit_mutex_);
        exit_ = true;
      }
      exit_cv_.notify_all();
    }
    return st;
  });
  // A job may run for long: the page follows it through the state. A refusal comes at once;
  // one because another job runs says so ("busy"): the page keeps its sentence while that job
  // runs.
  if (done.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) {
    auto st = done.get();
    if (!st) {
      // busy tells the page that the refusal came because another job was running.
      return json_reply(409, {{"ok", false}, {"error", st.error().message}, {"busy", st.error().code == Errc::busy}});
    }
    return ok({{"done", true}});
  }
  return ok({{"done", false}});
}

HttpResponse ConsoleWeb::call(const std::string& name, const Json& args) {
  const console::ApiHandler* handler = calls_.find(name);
  if (!handler) return fail(404, "no call " + name);
  // The call runs as a job on the work thread, and the reply waits until its result arrives.
  auto done = work_.request_job(console::call_job_name(name), [this, handler, name, args] {
    return console::run_page_call(server_, name, *handler, args);
  });
  auto result = done.get();
  if (!result) return fail(200, result.error().message);
  return ok(*result);
}

HttpResponse ConsoleWeb::folder(const HttpRequest& req) {
  // Missing query arguments read as "".
  auto arg = [&req](const char* name) {
    auto it = req.query.find(name);
    return it == req.query.end() ? std::string() : it->second;
  };
  // typed_path reads the folder as typed relative to from. The result is echoed as "asked" so the
  // page knows which path was listed.
  const std::string asked = console::typed_path(arg("folder"), arg("from"));
  auto listing = console::folder_listing(asked, arg("pattern"));
  if (!listing) return fail(200, listing.error().message);
  (*listing)["asked"] = asked;
  return ok(*listing);
}

HttpResponse ConsoleWeb::logo() {
  // LOGO.JPG in the server folder replaces the built-in logo.
  std::ifstream in(logo_path_, std::ios::binary);
  if (in) {
    std::ostringstream body;
    body << in.rdbuf();
    return {200, "image/jpeg", body.str(), {{"Cache-Control", "no-store"}}};
  }
  return asset("/logo.svg");
}

}  // namespace vexra::app
