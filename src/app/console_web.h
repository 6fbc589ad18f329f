// Manual mode's console over HTTP: the page, sign-in and sessions, and the routes that hand
// the page's requests to the work thread (state reads, dialog answers, views, menu items and
// the views' named calls).
//
//   GET  /, /index.html, /app.js, /style.css, /logo   the sign-in page and shell (no session)
//   GET  /api/signin          the sign-in window while it is open, else whether it was
//                             signed in already and, if so, whether the page signed in has
//                             gone so that this one may take the console over (no session)
//   POST /api/signin          {password, data_set}; sets the session cookie, gives the CSRF
//                             token. Once the run has signed in, the MANAGER password takes the
//                             console over from a session whose page has gone (it asked nothing
//                             for SessionGate::Limits::quiet), which ends that session
//   POST /api/signin/cancel, /api/signin/dataset {name}
//   -- with a session --
//   GET  /api/session         the CSRF token again (after a reload)
//   GET  /api/shell           tree, views, menus, caption, toolbar, help
//   GET  /api/state           status cells, progress, verbose rows, the open dialog, the job
//   GET  /api/files           ?folder=&pattern=&from=: what the open-file dialog lists of a
//                             folder clicked or typed there, read as typed in the folder `from`
//                             that it lists (console::typed_path); `asked`: the path so read
//   GET  /<other web files>   the view modules
//   -- with a session and X-CSRF-Token --
//   POST /api/view            {key}: opens the node's view
//   POST /api/answer          {id, button} or {id, text} (text null: cancelled)
//   POST /api/action/<item>   runs a menu item as a job (refused while another runs: 409
//                             with "busy": true)
//   POST /api/call/<name>     a view's named call, as a job
// Answers are {"ok":true,"result":...} or {"ok":false,"error":"..."}; 401 without a session,
// 403 with a bad token. A request whose Host is not the console's own address is refused
// (421), and so, before it is read, is a body larger than a sign-in's without a session (413).
// Once the run has ended on its own every /api/ request gets 410 with the reason.
// The page is a browser tab: no window of it is kept on top or centred (SetTopMost,
// SetNotTopMost and CentreForm mean nothing there); dialogs are modal in the page.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/queued_host.h"
#include "app/web_sign_in.h"
#include "app/work_thread.h"
#include "console/api.h"
#include "console/sessions.h"
#include "console/view_state.h"
#include "platform/result.h"
#include "platform/web/http_server.h"

namespace vexra::app {

struct Server;

class ConsoleWeb {
 public:
  ConsoleWeb(Server& server, WorkThread& work, QueuedHost& host, console::SessionGate::Limits limits = {});
  ~ConsoleWeb();

  // Listens on the [console] address (once); the address goes to standard output.
  Status listen();
  int port() const;
  WebSignIn& sign_in() { return sign_in_; }

  // Blocks until the operator chose Exit (or stop()).
  void wait_for_exit();
  void stop();

  // The run has ended without the operator's Exit (a start-up that failed after the sign-in):
  // from now on every /api/ request is answered 410 with `text`. A page signed in is given up
  // to `wait` to read it (one request of its session answered so) before this returns.
  void ended(const std::string& text, std::chrono::milliseconds wait);

  platform::web::HttpResponse handle(const platform::web::HttpRequest& req);

 private:
  using HttpRequest = platform::web::HttpRequest;
  using HttpResponse = platform::web::HttpResponse;

  // A request's head, before its body is read.
  std::optional<HttpResponse> screen(const HttpRequest& head);
  // The reason the run ended, once it has; a session's request marks it read.
  std::optional<std::string> ended_answer(const HttpRequest& req);
  HttpResponse sign_in_request(const HttpRequest& req);
  // A sign-in after the run's own, counted by the gate already: takes the console over.
  HttpResponse take_over(const std::string& password);
  HttpResponse session_reply(const console::SessionGate::Session& session);
  HttpResponse shell();
  HttpResponse state();
  HttpResponse open_view(const console::Json& args);
  HttpResponse answer(const console::Json& args);
  HttpResponse action(const std::string& id);
  HttpResponse call(const std::string& name, const console::Json& args);
  HttpResponse folder(const HttpRequest& req);
  HttpResponse logo();

  Server& server_;
  WorkThread& work_;
  QueuedHost& host_;
  WebSignIn sign_in_;
  console::SessionGate gate_;
  std::atomic<bool> signed_in_{false};  // a session was opened in this run
  mutable std::mutex signed_in_mutex_;
  std::string signed_in_data_set_;  // the data set of the run's sign-in, shown to a take-over
  console::ApiTable calls_;
  std::mutex view_mutex_;
  console::ViewState view_;
  std::mutex exit_mutex_;
  std::condition_variable exit_cv_;
  bool exit_ = false;
  std::optional<std::string> ended_text_;  // set once the run has ended
  bool ended_read_ = false;                // a session's request was answered with it
  std::string logo_path_;  // set before the listener runs
  std::unique_ptr<platform::web::HttpServer> http_;
};

}  // namespace vexra::app
