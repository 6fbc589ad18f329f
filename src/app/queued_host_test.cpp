/*
 * Tests the manual-mode host by running jobs on a real WorkThread, whose boxes and dialogs block
 * there, while the test thread reads state and answers through the small Console fixture. Each
 * test raises a box or dialog inside a job and checks that a state read sees it as the open box.
 * It then sends a wrong id or the wrong kind of answer, gives the right answer, and checks that
 * the job's future settles with exactly that answer. Other cases cover gateway requests held until
 * a SafeRegion, the default answers given when the work thread stops, and progress read beside
 * text dialogs.
 */
#include "app/queued_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/server.h"
#include "app/state_read.h"
#include "core/boxes.h"
#include "core/dialogs.h"
#include "core/status_log.h"
#include "support/signal.h"
#include "testing/test_env.h"

namespace vexra::app {
namespace {

using platform::ui::Answer;
using platform::ui::Box;
using platform::ui::Buttons;
using platform::ui::Icon;
using platform::ui::Question;
using testing::ready;

// Manual mode in small: the work thread, the host that queues its boxes, and the Server.
struct Console {
  Console() { server.run.blnTesting = true; }  // keeps the verbose rows
  ~Console() { work.stop(); }                  // before the host and the Server go

  // Declared first, so it is built first and destroyed last; the host, the env and the Server are
  // each built on the member before them.
  WorkThread work;
  QueuedHost host{work};
  testing::TestEnv env{host};
  Server server{env};

  // A read that does not settle within ready's limit, or that settles with an error, becomes an
  // exception, so a test fails at the read itself and never works on an empty snapshot.
  StateSnapshot state() {
    auto f = read_state(work, server, host, 10);
    if (!ready(f)) throw std::runtime_error("no state read within the limit");
    auto s = f.get();
    if (!s.ok()) throw std::runtime_error(s.error().message);
    return std::move(*s);
  }
  Status answer(int id, Answer button) { return settled(host.answer(id, button)); }
  Status answer(int id, std::optional<std::string> text) { return settled(host.answer(id, std::move(text))); }
  // A reply that is not ready becomes an Errc::timeout error, so callers compare error codes the
  // same way whether the host refused or never replied.
  static Status settled(std::future<Status> f) {
    if (!ready(f)) return Error(Errc::timeout, "no reply within the limit");
    return f.get();
  }
};

// A zero-second wait checks without blocking, so a test can assert that the job is still held by
// its box.
bool finished(const std::future<Result<Answer>>& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

TEST(QueuedHost, ABoxWaitsWhileStateIsReadAndOnlyItsOwnAnswerReachesTheJob) {
  Console c;
  // The job logs a status line and a log line, then raises a yes/no box with default 1; the future
  // carries the Answer the job returns.
  auto job = c.work.request_job("CHECKSUBS", [&c] {
    std::string line = "Checking MailBox";
    core::subLogStatus(c.server, line, true, false, false);
    core::log_line(c.server, "Logging on");  // no window named: the console's cell shows it too
    return core::show_box(c.server.host, "Carry on with the check?", Icon::question, "Vexra Server", Buttons::yes_no, 1);
  });

  // The job does not pump before its box: this read is served by the box's own loop.
  StateSnapshot s = c.state();
  ASSERT_TRUE(s.box);
  const Box* box = std::get_if<Box>(&s.box->shown);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, "Carry on with the check?");
  EXPECT_EQ(box->buttons, Buttons::yes_no);
  EXPECT_EQ(s.job, "CHECKSUBS");
  EXPECT_TRUE(s.run.blnTesting);
  EXPECT_EQ(s.status_cells[1], "Logging on");
  // Two rows are expected, with the subLogStatus text at index 1; the Console's blnTesting keeps
  // them.
  ASSERT_EQ(s.verbose_rows.size(), 2u);
  EXPECT_EQ(s.verbose_rows[1].second, "Checking MailBox");

  const int id = s.box->id;
  // id + 1 is not the innermost open box, so it is refused with not_found; a text given to a box
  // is refused with invalid_argument. Neither refusal releases the job, as the next check shows.
  EXPECT_EQ(c.answer(id + 1, Answer::yes).error().code, Errc::not_found);
  EXPECT_EQ(c.answer(id, std::optional<std::string>("yes")).error().code, Errc::invalid_argument);
  EXPECT_FALSE(finished(job));
  // Not the default button: the answer given is the one the job gets.
  ASSERT_TRUE(c.answer(id, Answer::no).ok());
  ASSERT_TRUE(ready(job));
  EXPECT_EQ(*job.get(), Answer::no);

  // Once answered, the job has ended: the snapshot shows no open box and names no job.
  s = c.state();
  EXPECT_FALSE(s.box);
  EXPECT_EQ(s.job, std::nullopt);
  // The box has gone: a late answer to it is refused.
  EXPECT_EQ(c.answer(id, Answer::yes).error().code, Errc::not_found);
}

TEST(QueuedHost, AQuestionGetsTheTextTypedOrIsCancelled) {
  struct Case {
    std::optional<std::string> typed;
    std::string job_gets;
  };
  // A typed reference reaches the job as typed; a cancel (nullopt) is expected to make AskQuestion
  // return the text "{-1}".
  for (const Case& k : {Case{"SUP-12", "SUP-12"}, Case{std::nullopt, "{-1}"}}) {
    Console c;
    auto job = c.work.request_job("SUPPORT", [&c] {
      return core::AskQuestion(c.server, "Support reference?", "Support", "", false, 0);
    });
    StateSnapshot s = c.state();
    ASSERT_TRUE(s.box);
    const Question* q = std::get_if<Question>(&s.box->shown);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->prompt, "Support reference?");
    // A button given to a question is refused with invalid_argument, just as a text given to a box
    // is.
    EXPECT_EQ(c.answer(s.box->id, Answer::ok).error().code, Errc::invalid_argument);
    ASSERT_TRUE(c.answer(s.box->id, k.typed).ok());
    ASSERT_TRUE(ready(job));
    EXPECT_EQ(*job.get(), k.job_gets);
  }
}

TEST(QueuedHost, ABoxServesGatewayRequestsOnlyInsideASafeRegion) {
  Console c;
  auto job = c.work.request_job("CHECKALL", [&c] {
    core::show_box(c.server.host, "mid-mail", Icon::exclamation, "", Buttons::ok, 1);
    WorkThread::SafeRegion between_mails(c.work);
    return core::show_box(c.server.host, "between mails", Icon::exclamation, "", Buttons::ok, 1);
  });
  StateSnapshot s = c.state();
  ASSERT_TRUE(s.box);
  EXPECT_EQ(std::get<Box>(s.box->shown).text, "mid-mail");
  // Posted while the first box is open outside any SafeRegion: it must stay unserved, although
  // state reads go on being served.
  auto held = c.work.request(EventKind::gateway, [] { return 1; });
  // A read posted after it is served while it is still held.
  EXPECT_TRUE(c.state().box);
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  ASSERT_TRUE(c.answer(s.box->id, Answer::ok).ok());
  // Entering the region serves it.
  ASSERT_TRUE(ready(held));
  EXPECT_EQ(*held.get(), 1);
  s = c.state();
  ASSERT_TRUE(s.box);
  EXPECT_EQ(std::get<Box>(s.box->shown).text, "between mails");
  // The second box is raised inside the region, so its loop serves a new gateway request at once
  // while the job still waits on that box.
  auto served = c.work.request(EventKind::gateway, [] { return 2; });
  ASSERT_TRUE(ready(served));
  EXPECT_EQ(*served.get(), 2);
  EXPECT_FALSE(finished(job));
  ASSERT_TRUE(c.answer(s.box->id, Answer::ok).ok());
  ASSERT_TRUE(ready(job));
  EXPECT_TRUE(job.get().ok());
}

TEST(QueuedHost, StoppingWithABoxOpenGivesItsDefaultAnswerAndEndsCleanly) {
  Console c;
  auto job = c.work.request_job("CHECKSUBS", [&c] {
    // When the work thread stops, default button 2 of yes_no is expected to give Answer::no, and
    // default 1 of ok_cancel Answer::ok.
    Answer first = core::show_box(c.server.host, "Retry the mailbox?", Icon::question, "", Buttons::yes_no, 2);
    // Once stopping, a further box does not wait either.
    Answer second = core::show_box(c.server.host, "Send the report?", Icon::question, "", Buttons::ok_cancel, 1);
    return std::make_pair(first, second);
  });
  ASSERT_TRUE(c.state().box);
  // This gateway request is held by the open box. Stopping refuses it with Errc::refused instead
  // of running it.
  auto held = c.work.request(EventKind::gateway, [] {});
  c.work.stop();
  ASSERT_TRUE(ready(job));
  auto answers = job.get();
  ASSERT_TRUE(answers.ok());
  EXPECT_EQ(answers->first, Answer::no);
  EXPECT_EQ(answers->second, Answer::ok);
  ASSERT_TRUE(ready(held));
  EXPECT_EQ(held.get().error().code, Errc::refused);
  // After the stop an answer is refused with Errc::refused, not not_found, even for the first id
  // handed out.
  auto late = c.host.answer(1, Answer::yes);
  ASSERT_TRUE(ready(late));
  EXPECT_EQ(late.get().error().code, Errc::refused);
}

}  // namespace
}  // namespace vexra::app

namespace vexra::app {
namespace {

// The text dialogs wait like a box and take a text, never a button; the job's progress is read
// beside them.
TEST(QueuedHost, TextDialogsTakeTextsAndProgressIsRead) {
  // Each case raises one kind of text dialog through the Host interface and gives the text to
  // answer with; the file case answers nullopt, so its job gets nullopt back.
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(platform::ui::Host&)> raise;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"editor", [](platform::ui::Host& h) { return h.edit_text({"Receipt Text", "Dear"}); }, "Dear all"},
      {"password", [](platform::ui::Host& h) { return h.ask_password("Mailbox password"); }, "s3cret"},
      {"file", [](platform::ui::Host& h) { return h.open_file({"Template", "Word Documents", "*.doc", "/srv"}); },
       std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Console c;
    auto job = c.work.request_job("job", [&c, &k] {
      // Progress is set before the dialog blocks, so the read made while it waits sees 3 of 7.
      c.host.set_progress(3, 7);
      return k.raise(c.host);
    });
    StateSnapshot s = c.state();
    ASSERT_TRUE(s.box);
    EXPECT_EQ(s.progress, std::make_pair(3, 7));
    EXPECT_EQ(c.answer(s.box->id, Answer::ok).error().code, Errc::invalid_argument);
    ASSERT_TRUE(c.answer(s.box->id, k.answer).ok());
    ASSERT_TRUE(ready(job));
    auto r = job.get();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, k.answer);
  }
}

}  // namespace
}  // namespace vexra::app
