/*
 * Chases open workflow instances. ReminderPass selects WORKFLOWDOCS rows by LastAction and reads
 * each instance's path state for its timespan and prompt days. It turns the submission date into
 * overdue and warning instants and mails either the workflow supervisor or the user or group being
 * waited on. Every send attempt, delivered or not, gets a CHASE log row. resolve_into expands
 * groups depth-first, sharing one set of expanded names so nested groups end. reminder_instants
 * and reminder_kind are pure functions, apart from the pass.
 */
#include "tasks/reminders.h"

#include <chrono>
#include <set>

#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "docreg/document_values.h"
#include "docreg/register_read.h"
#include "docreg/users.h"
#include "docreg/workflow_tables.h"
#include "mail/mail_identity.h"
#include "mail/receipts.h"
#include "mail/send.h"
#include "mail/server.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"
#include "store/mail_logs.h"
#include "store/record_ids.h"

namespace vexra::tasks {

namespace db = platform::db;

namespace {

constexpr const char* kWhere = "CHECKCHASING";
constexpr const char* kCrLf = "\r\n";
// Internal messages of the reminders name this sender.
constexpr const char* kReminderSender = "VEXRA-SERVER";

// Converts through sys_days so that month and year boundaries roll over, keeping d's time of day;
// for example, 30/01/2024 plus 3 days gives 02/02/2024, and a negative count goes back.
db::DateTime add_days(const db::DateTime& d, int days) {
  using namespace std::chrono;
  const sys_days from = year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                                       day{static_cast<unsigned>(d.day)}};
  const year_month_day to{from + std::chrono::days{days}};
  db::DateTime out = d;
  out.year = static_cast<int>(to.year());
  out.month = static_cast<int>(static_cast<unsigned>(to.month()));
  out.day = static_cast<int>(static_cast<unsigned>(to.day()));
  return out;
}

// Day first, for example 2 February 2024 gives "02/02/2024".
std::string day_text(const db::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
  return buf;
}

// One selected WORKFLOWDOCS row.
struct Instance {
  std::string doc_id, workflow, path, state, documents, waiting;
  std::optional<db::DateTime> submitted;
};

class ReminderPass {
 public:
  // The sending mailbox is resolved once and shared by every send in the pass.
  explicit ReminderPass(mail::Server& server)
      : server_(server), from_(mail::sending_mailbox(server.store.working_mailboxes.INFORMATION)) {}

  void run() {
    core::log_line(server_, "Checking Worklow Prompts");
    if (!server_.store.general.PromptEnabled) {
      core::log_line(server_, "Workflow prompts are switched off (Prompting Enabled): no reminder is sent");
    } else if (auto instances = select(); !instances) {
      core::log_failure(server_, kWhere, instances.error());
    } else {
      for (const Instance& i : *instances) {
        chase(i);
        // Hands control to the host after each instance.
        server_.host.pump();
      }
    }
    core::log_line(server_, "Prompt Done");
  }

 private:
  Result<std::vector<Instance>> select() {
    auto t = core::OpenDBTable(server_, "WORKFLOWDOCS", "KRVDB");
    if (!t) return t.error();
    // Column names are quoted through quote_ident because they are mixed-case.
    const auto q = [](const char* c) { return db::quote_ident(c); };
    // Waiting is stored followed by a blank: an empty one is blank, not empty.
    auto rows = t->conn().query("SELECT * FROM " + t->quoted() + " WHERE " + q("VexraEnabled") + " = ? AND " +
                                    q("Complete") + " = ? AND " + q("Waiting") + " IS NOT NULL AND TRIM(" +
                                    q("Waiting") + ") <> '' ORDER BY " + q("LastAction"),
                                {db::Value(true), db::Value(false)});
    // The bound values are true for VexraEnabled and false for Complete.
    if (!rows) return rows.error();
    std::vector<Instance> out;
    for (const auto& r : *rows) {
      out.push_back({platform::text::trimmed(r.text("DocId")), r.text("Workflow"), r.text("WorkPath"), r.text("WorkflowState"),
                     r.text("Document"), platform::text::trimmed(r.text("Waiting")), r.datetime("DateSubMit")});
    }
    return out;
  }

  void chase(const Instance& i) {
    docreg::PathStateRecord state;
    // If the path state cannot be read, the instance is skipped without an extra line here.
    if (!docreg::dvReadWorkFlowPathState(server_, i.path, i.state, state)) return;
    if (!i.submitted) {
      core::log_error_line(server_, std::string(kWhere) + ": instance " + i.doc_id + " has no submission date");
      return;
    }
    // Example: submitted 1 March, TIMESPANDAYS 10, PROMPTDAYS 3 gives overdue 11 March and warning
    // 8 March at the submission's time of day. A check on 9 March is due_shortly, and one on 12
    // March is overdue.
    const ReminderInstants at = reminder_instants(*i.submitted, state.TIMESPANDAYS, state.PROMPTDAYS);
    const db::DateTime now = core::local_datetime(server_.now());
    const ReminderKind kind = reminder_kind(at, now);
    if (kind == ReminderKind::none) return;
    // Worked out before the recipient, because it fills [SUBID] and the log row.
    const std::string sub_ids = sub_ids_of(i.documents);

    std::string recipient, text, subject;
    const auto& g = server_.store.general;
    if (kind == ReminderKind::overdue) {
      core::log_line(server_, "Notifying Overdue States");
      docreg::WorkflowRecord workflow;
      workflow.Name = i.workflow;
      // The workflow is read by name only to find its supervisor; if the read fails, the instance
      // is skipped.
      if (!docreg::dvReadWorkFlow(server_, workflow)) return;
      recipient = platform::text::trimmed(workflow.Supervisor);
      text = g.OverdueText;
      subject = "Submission Overdue";
    } else {
      core::log_line(server_, "Notifying Impending Deadlines");
      recipient = i.waiting;
      text = g.PromptText;
      subject = "Approval Due Shortly";
    }
    if (platform::text::trim_blanks(text).empty()) {
      const char* which = kind == ReminderKind::overdue ? "overdue" : "prompt";
      core::log_error_line(server_, std::string(kWhere) + ": the " + which + " text is empty: no reminder for " + i.doc_id);
      return;
    }
    if (recipient.empty()) {
      core::log_error_line(server_, std::string(kWhere) + ": instance " + i.doc_id + " names nobody to remind");
      return;
    }
    mail::ReplaceText(text, "[SUBID]", sub_ids);
    mail::ReplaceText(text, "[OVERDUEDATE]", day_text(at.overdue));
    mail::ReplaceText(text, "[CREATEDATE]", core::long_stamp(server_.now()));

    std::vector<std::string> recipients{recipient};
    // If the type cannot be read, it is logged and the name is mailed as a single recipient.
    auto type = docreg::GetUserType(server_, recipient);
    if (!type) core::log_failure(server_, kWhere, type.error());
    if (type && platform::text::iequals(platform::text::trim_blanks(*type), "GROUP")) {
      // A group is replaced by its resolved members, which come back upper-cased.
      recipients = ResolveMemberList(server_, {recipient});
    }
    for (const auto& name : recipients) send(name, subject, text, sub_ids);
  }

  // The Sub IDs of the instance's documents, joined with "-".
  std::string sub_ids_of(const std::string& documents) {
    const std::string& field = server_.store.general.DvSubIDField;
    // With no DvSubIDField set, [SUBID] becomes empty.
    if (field.empty()) return {};
    std::vector<std::string> numbers, sheets, keys;
    if (Status st = core::SplitTripleList(documents, numbers, sheets, keys, 1); !st.ok()) {
      core::log_failure(server_, kWhere, st.error());  // the keys before the bad one still count
    }
    std::string joined;
    // The loop starts at index 1, matching the 1 passed to SplitTripleList.
    for (std::size_t k = 1; k < numbers.size(); ++k) {
      if (platform::text::trim_blanks(numbers[k]).empty()) continue;
      docreg::DocumentRecord doc;
      std::string key = keys[k];
      auto found = docreg::ReadRdb(server_, numbers[k], sheets[k], key, doc);
      if (!found) {
        core::log_failure(server_, kWhere, found.error());
        continue;
      }
      if (!*found) continue;
      std::string value;
      if (Status st = docreg::GetDocFieldValue(server_, field, doc, value); !st.ok()) {
        core::log_failure(server_, kWhere, st.error());
        continue;
      }
      value = platform::text::trimmed(value);
      if (value.empty()) continue;
      // For example, Sub IDs "A12" and "B7" give "A12-B7"; blank values add nothing.
      joined += (joined.empty() ? "" : "-") + value;
    }
    return joined;
  }

  void send(const std::string& name, const std::string& subject, const std::string& text, const std::string& sub_ids) {
    mail::ComposedMail m;
    m.recipient_name = name;
    m.subject = subject + " ";
    m.body = text;
    m.internal_sender = kReminderSender;
    auto sent = mail::SendCdoMessageToAnyone(server_, from_, m);
    std::optional<std::string> not_sent;
    if (!sent) not_sent = sent.error().message;
    else if (*sent == mail::Delivery::none) not_sent = "no internal mail and no mail address for " + name;
    if (not_sent) core::log_line(server_, std::string(kWhere) + ": reminder to " + name + " not sent - " + *not_sent);

    // The log row is written whether or not the mail went out; only a failed ID draw skips it.
    auto id = store::GetRecID(server_, "CHASE");
    if (!id) return;  // logged by GetRecID
    store::MailLogRecord row;
    row.ID = *id;
    // MailFrom holds the name of the recipient being reminded.
    row.MailFrom = name;
    row.MailDate = core::local_datetime(server_.now());
    row.MailSubject = subject;
    // Takes whatever recipient_address m holds after the send call.
    row.MailAddress = m.recipient_address;
    row.MailText = text;
    if (not_sent) row.MailText += std::string(kCrLf) + mail::kNotSentMark + *not_sent;
    row.MailSubID = sub_ids;
    (void)store::SaveChaseOutLog(server_, row);  // logs its own failure
  }

  mail::Server& server_;
  mail::SendingMailbox from_;
};

// At top level (from_group false) plain names are kept as given, repeats included. Inside a group
// they are upper-cased and added only when no member so far matches ignoring case. For example,
// {"ann", "G1"} with G1 holding {"Ann", "bob"} gives {"ann", "BOB"}.
void resolve_into(const core::DbContext& dbs, const std::vector<std::string>& names, std::vector<std::string>& members,
                  std::set<std::string>& expanded, bool from_group) {
  for (const auto& name : names) {
    auto type = docreg::GetUserType(dbs, name);
    if (!type) core::log_failure(dbs, "ResolveMemberList", type.error());
    const bool group = type && platform::text::iequals(platform::text::trim_blanks(*type), "GROUP");
    if (!group) {
      if (!from_group) {
        members.push_back(name);
        continue;
      }
      const std::string upper = platform::text::to_upper(name);
      bool seen = false;
      // A linear scan over all members gathered so far, top-level names included.
      for (const auto& m : members) seen = seen || platform::text::iequals(m, upper);
      if (!seen) members.push_back(upper);
      continue;
    }
    // Top-level group names go into the set too, so a group listed twice is expanded once.
    if (!expanded.insert(platform::text::to_upper(name)).second) continue;  // met before: a cycle or a repeat
    auto inner = docreg::ReadGroupMembers(dbs, name);
    // A group whose members cannot be read stays in expanded, so it is not tried again in this
    // call.
    if (!inner) {
      core::log_failure(dbs, "ResolveMemberList", inner.error());
      continue;
    }
    resolve_into(dbs, *inner, members, expanded, true);
  }
}

}  // namespace

ReminderInstants reminder_instants(const db::DateTime& submitted, int timespan_days, int prompt_days) {
  // The warning instant comes first whenever PROMPTDAYS is positive. A PROMPTDAYS larger than
  // TIMESPANDAYS puts the warning before the submission date.
  return {add_days(submitted, timespan_days), add_days(submitted, timespan_days - prompt_days)};
}

ReminderKind reminder_kind(const ReminderInstants& at, const db::DateTime& now) {
  // The overdue check comes first. A now exactly equal to the overdue instant is not overdue, and
  // it is due_shortly if it is later than the warning.
  if (now > at.overdue) return ReminderKind::overdue;
  if (now > at.warning) return ReminderKind::due_shortly;
  return ReminderKind::none;
}

void CHECKCHASING(mail::Server& server) { ReminderPass(server).run(); }

std::vector<std::string> ResolveMemberList(const core::DbContext& dbs, const std::vector<std::string>& names) {
  std::vector<std::string> members;
  std::set<std::string> expanded;
  // A fresh expanded set per call, so separate calls expand the same group again.
  resolve_into(dbs, names, members, expanded, false);
  return members;
}

}  // namespace vexra::tasks
