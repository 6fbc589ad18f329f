// Workflow reminders on seeded workflow, user and group tables: mails through the SMTP sink,
// internal messages in MAILTBL, one CHASELOG row per recipient, the group expansion.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "tasks/reminders.h"
#include "tasks_site.h"

namespace vexra::tasks {
namespace {

namespace db = platform::db;
using testing::TasksSite;

// Seconds are always zero; the hour and minute default to midnight.
db::DateTime at(int y, int mo, int d, int h = 0, int mi = 0) { return db::DateTime{y, mo, d, h, mi, 0}; }

// The warning instant is span minus prompt days after submission, and the overdue instant is span
// days after it. reminder_kind moves to the next kind only once now is strictly later than an
// instant.
TEST(ReminderInstants, CountFromSubmissionAndPassOnlyWhenStrictlyLater) {
  struct Case {
    int prompt, span;
    db::DateTime now;
    ReminderKind want;
  };
  // With span 5 and prompt 2, the warning falls three days after submission and the overdue
  // instant five days after, both at the submission hour.
  const db::DateTime submitted = at(2026, 2, 26, 10);  // span 5: overdue 03-03 10:00
  // A prompt of 0 gives no due-shortly phase. A prompt of 9 is longer than the span of 5, which
  // puts the warning before the submission, so it is due shortly at once.
  const Case cases[] = {
      {2, 5, at(2026, 3, 1, 10), ReminderKind::none},          // exactly at the warning instant
      {2, 5, at(2026, 3, 1, 10, 1), ReminderKind::due_shortly},
      {2, 5, at(2026, 3, 3, 10), ReminderKind::due_shortly},   // exactly at the overdue instant
      {2, 5, at(2026, 3, 3, 10, 1), ReminderKind::overdue},
      {0, 5, at(2026, 3, 2, 10), ReminderKind::none},          // no prompt before the deadline
      {0, 5, at(2026, 3, 4), ReminderKind::overdue},
      {9, 5, at(2026, 2, 26, 11), ReminderKind::due_shortly},  // warning before submission: at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.prompt) + "/" + std::to_string(c.span) + " at " + c.now.to_string());
    EXPECT_EQ(reminder_kind(reminder_instants(submitted, c.span, c.prompt), c.now), c.want);
  }
  // Month and year ends.
  EXPECT_EQ(reminder_instants(at(2025, 12, 30, 8), 3, 1).overdue, at(2026, 1, 2, 8));
  EXPECT_EQ(reminder_instants(at(2028, 2, 27), 2, 0).overdue, at(2028, 2, 29));
}

// Users, groups (INNER and TEAM contain each other) and a three-day state of workflow WF.
struct ReminderSite : TasksSite {
  explicit ReminderSite(const std::string& transport = "", const testing::PgDatabase* pg = nullptr)
      : TasksSite(transport, pg) {
    // Users with an EMAIL address are mailed; BOB is reached as DOCVANE, which the test expects as
    // an internal MAILTBL message.
    user("ALICE", "USER", "EMAIL", "alice@example.org");
    user("BOB", "USER", "DOCVANE");
    user("CAROL", "USER", "EMAIL", "carol@example.org");
    user("BOSS", "USER", "EMAIL", "boss@example.org");
    user("TEAM", "GROUP");
    user("INNER", "GROUP");
    // TEAM and INNER contain each other, so expansion has to stop revisiting groups. The member
    // "Alice" is written in mixed case to test upper-casing.
    for (const auto& [group, member] : std::vector<std::pair<std::string, std::string>>{
             {"TEAM", "BOB"}, {"TEAM", "Alice"}, {"TEAM", "INNER"}, {"INNER", "CAROL"}, {"INNER", "TEAM"}}) {
      insert("KRVDB", "GROUPTABLE", {{"GroupName", group}, {"GroupMember", member}});
    }
    insert("KRVDB", "WORKFLOWS", {{"NAME", "WF"}, {"Supervisor", "BOSS"}});
    // PROMPTDAYS 2 and TIMESPANDAYS 5 on path PRE feed the reminder instants of every instance.
    insert("KRVDB", "WORKFLOWPATHS", {{"NAME", "PRE"}, {"StateName", "Check"}, {"StatePos", 1}, {"PROMPTDAYS", 2},
                                      {"TIMESPANDAYS", 5}});
    // The DVUSER1 column, named by DvSubIDField, gives each document the sub id that fills
    // [SUBID].
    for (const auto& [number, sub] : std::vector<std::pair<std::string, std::string>>{{"SUB41/A", "SUB41"},
                                                                                       {"SUB42/A", "SUB42"}}) {
      insert("KRVDB", "NEWMAIN", {{"DWGNO", number}, {"SHEETNO", "01"}, {"DVUSER1", sub}});
    }
    auto& g = server.store.general;
    g.DvSubIDField = "DVUSER1";
    g.PromptEnabled = true;
    // The placeholders appear in different letter cases; the mails show both [overduedate] and
    // [OVERDUEDATE] filled in.
    g.PromptText = "Prompt for [SUBID] due [overduedate]";
    g.OverdueText = "Overdue: [SUBID] was due [OVERDUEDATE] ([CREATEDATE])";
  }

  // A WORKFLOWDOCS row of WF on path PRE, state Check.
  void instance(const std::string& id, const std::string& waiting, db::DateTime submitted, bool vexra = true,
                bool complete = false, const std::string& documents = "SUB41/A,01,MAIN") {
    insert("KRVDB", "WORKFLOWDOCS",
           {{"DocId", id}, {"Workflow", "WF"}, {"WorkPath", "PRE"}, {"WorkflowState", "Check"},
            {"Waiting", waiting}, {"Complete", complete}, {"VexraEnabled", vexra}, {"Document", documents},
            {"DateSubMit", submitted}, {"LastAction", submitted}});
  }

  std::multiset<std::string> chased() {
    std::multiset<std::string> out;
    // A multiset of "MailTo|MailSubject" keeps repeated rows, so a second pass shows up in the
    // count.
    for (const auto& r : rows("VEXRA", "CHASELOG")) out.insert(r.text("MailTo") + "|" + r.text("MailSubject"));
    return out;
  }
};

TEST(ResolveMemberList, GroupsExpandOnceUpperCasedAndDirectNamesAsGiven) {
  ReminderSite site;
  // Each member appears once. INNER yields CAROL and then TEAM's ALICE and BOB, and TEAM is not
  // entered again through INNER.
  EXPECT_EQ(ResolveMemberList(site.server, {"TEAM"}), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));
  EXPECT_EQ(ResolveMemberList(site.server, {"INNER"}), (std::vector<std::string>{"CAROL", "ALICE", "BOB"}));
  // Names given directly are kept as written, and not tested for repeats among themselves.
  EXPECT_EQ(ResolveMemberList(site.server, {"dave", "dave", "TEAM"}),
            (std::vector<std::string>{"dave", "dave", "ALICE", "BOB", "CAROL"}));
}

// The fixed clock stands at 2026-03-04 05:06:07.
TEST(CheckChasing, PromptsAndOverdueNoticesReachEveryRecipientOncePerPass) {
  auto sink = testing::smtp_sink();
  if (!sink) GTEST_SKIP() << "no test SMTP sink configured";
  ReminderSite site(sink->url);
  // The marker picks out this test's mails from a sink shared with other tests.
  const std::string mark = testing::marker("chase");
  site.server.store.general.PromptText = mark + " prompt for [SUBID] due [overduedate]";
  site.server.store.general.OverdueText = mark + " overdue: [SUBID] was due [OVERDUEDATE] ([CREATEDATE])";
  // The fixed clock lies between D1's warning and overdue instants, so TEAM's members get prompts.
  // NONE/A has no NEWMAIN row and adds no sub id, which leaves SUB41-SUB42.
  site.instance("D1", "TEAM ", at(2026, 2, 28, 5), true, false, "SUB41/A,01,MAIN;SUB42/A,01,MAIN;NONE/A,01,MAIN");
  // An overdue notice goes to the workflow's Supervisor, BOSS, and not to the waiting user.
  site.instance("D2", "ALICE ", at(2026, 2, 26));       // overdue since 03-03: the supervisor
  site.instance("D3", "ALICE ", at(2026, 3, 3));        // not yet due
  // D4 is not enabled for the server, D5 is complete and D6 waits on no one, so none of them is
  // chased.
  site.instance("D4", "ALICE ", at(2026, 2, 1), false);  // not started by the server
  site.instance("D5", "ALICE ", at(2026, 2, 1), true, true);
  site.instance("D6", " ", at(2026, 2, 1));             // waits on nobody

  CHECKCHASING(site.server);

  const std::multiset<std::string> want = {"ALICE|Approval Due Shortly", "BOB|Approval Due Shortly",
                                           "CAROL|Approval Due Shortly", "BOSS|Submission Overdue"};
  EXPECT_EQ(site.chased(), want);
  auto mails = testing::sink_messages_containing(*sink, mark);
  // Three of the four recipients are mailed; BOB's notice goes into MAILTBL instead.
  ASSERT_EQ(mails.size(), 3u);  // ALICE, CAROL and BOSS by mail; BOB by internal message
  std::set<std::string> bodies, subjects;
  for (const auto& raw : mails) {
    auto m = platform::mailbox::Message::parse(raw);
    ASSERT_TRUE(m.ok());
    subjects.insert(m->subject());
    std::string text = m->text();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    bodies.insert(m->to().at(0).address + " " + text);
  }
  // [CREATEDATE] shows the fixed clock's time, and dates are written day first.
  EXPECT_EQ(bodies, (std::set<std::string>{"alice@example.org " + mark + " prompt for SUB41-SUB42 due 05/03/2026",
                                           "carol@example.org " + mark + " prompt for SUB41-SUB42 due 05/03/2026",
                                           "boss@example.org " + mark + " overdue: SUB41 was due 03/03/2026 "
                                                                        "(04/03/2026 05:06:07)"}));
  // The subjects go out with their closing blank.
  EXPECT_EQ(subjects, (std::set<std::string>{"Approval Due Shortly ", "Submission Overdue "}));
  auto internal = site.rows("KRVDB", "MAILTBL");
  ASSERT_EQ(internal.size(), 1u);
  EXPECT_EQ(internal[0].text("From"), "VEXRA-SERVER");
  for (const auto& r : site.rows("VEXRA", "CHASELOG")) {
    // Only the internally messaged recipient has a MailAddress, in the form "DOCVANE:" followed by
    // the name.
    EXPECT_EQ(r.text("MailAddress"), r.text("MailTo") == "BOB" ? "DOCVANE:BOB" : "") << r.text("MailTo");
    // BOSS's notice is for D2, whose only document is SUB41/A.
    EXPECT_EQ(r.text("MailSubID"), r.text("MailTo") == "BOSS" ? "SUB41" : "SUB41-SUB42");
  }

  // Nothing records what was sent: the next pass mails the same again, under new references.
  CHECKCHASING(site.server);
  // The second pass adds four more rows and three more mails.
  EXPECT_EQ(site.rows("VEXRA", "CHASELOG").size(), 8u);
  EXPECT_EQ(testing::sink_messages_containing(*sink, mark).size(), 6u);
}

TEST(CheckChasing, SwitchedOffEmptyTextsAndUnreachableRecipientsSendNothing) {
  ReminderSite site;
  site.instance("D1", "TEAM", at(2026, 2, 28, 5));
  site.instance("D2", "NOBODY", at(2026, 2, 28, 5));
  // When prompts are switched off, the pass only logs and writes nothing.
  site.server.store.general.PromptEnabled = false;
  CHECKCHASING(site.server);
  EXPECT_TRUE(site.logged("Workflow prompts are switched off"));
  EXPECT_TRUE(site.rows("VEXRA", "CHASELOG").empty());

  site.server.store.general.PromptEnabled = true;
  // Whitespace-only text counts as empty, and each of the two due instances logs it once.
  site.server.store.general.PromptText = "  ";
  CHECKCHASING(site.server);
  EXPECT_EQ(site.lines_with("TEXT IS EMPTY").size(), 2u);
  EXPECT_TRUE(site.rows("VEXRA", "CHASELOG").empty());
  EXPECT_TRUE(site.sent().empty());

  // A name nobody can be reached by is logged as not sent, in its CHASELOG row too.
  site.server.store.general.PromptText = "Prompt [SUBID]";
  site.server.run.blnTesting = true;
  CHECKCHASING(site.server);
  auto rows = site.rows("VEXRA", "CHASELOG");
  std::size_t not_sent = 0;
  for (const auto& r : rows) not_sent += r.text("MailText").find("NOT SENT: ") != std::string::npos;
  // NOBODY, which D2 waits on, is neither a user nor a group, yet it still gets a row; it is the
  // one marked NOT SENT.
  EXPECT_EQ(rows.size(), 4u);  // ALICE, BOB, CAROL and NOBODY
  EXPECT_EQ(not_sent, 1u);
  // Only the two recipients with mail addresses, ALICE and CAROL, appear in site.sent().
  EXPECT_EQ(site.sent().size(), 2u);
}

TEST(CheckChasing, SelectionThatCannotBeReadEndsThePass) {
  ReminderSite site;
  auto t = core::OpenDBTable(site.server, "WORKFLOWDOCS", "KRVDB");
  ASSERT_TRUE(t.ok());
  // Dropping WORKFLOWDOCS makes the pass's selection fail.
  ASSERT_TRUE(t->conn().execute("DROP TABLE " + t->quoted()).ok());
  CHECKCHASING(site.server);
  EXPECT_TRUE(site.logged("ER:CHECKCHASING:"));
  // After the error is logged, the pass still logs its closing line.
  EXPECT_TRUE(site.logged("Prompt Done"));
}

TEST(CheckChasing, RunsOnPostgreSql) {
  auto pg = testing::PgDatabase::create();
  if (!pg) GTEST_SKIP() << "no test PostgreSQL configured";
  // pg is declared before site, so the site is destroyed before the database is dropped.
  ReminderSite site("", &*pg);
  site.instance("D1", "TEAM ", at(2026, 2, 28, 5));
  site.server.run.blnTesting = true;
  CHECKCHASING(site.server);
  EXPECT_EQ(site.chased(), (std::multiset<std::string>{"ALICE|Approval Due Shortly", "BOB|Approval Due Shortly",
                                                        "CAROL|Approval Due Shortly"}));
  EXPECT_EQ(site.sent().size(), 2u);
}

}  // namespace
}  // namespace vexra::tasks
