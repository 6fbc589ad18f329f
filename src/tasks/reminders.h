// Workflow reminders: the workflows the server started on filed submissions are chased by
// mail once their current state nears or passes its deadline. Nothing records what was sent:
// every pass mails again while a state still qualifies, so the schedule that starts the pass
// sets the cadence.
#pragma once

#include <string>
#include <vector>

#include "core/db_context.h"
#include "platform/db/value.h"
#include "platform/result.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::tasks {

// When a waiting state is chased: its deadline counts from the instance's submission date.
struct ReminderInstants {
  platform::db::DateTime overdue;  // DateSubMit + TIMESPANDAYS days
  platform::db::DateTime warning;  // DateSubMit + (TIMESPANDAYS - PROMPTDAYS) days
};
ReminderInstants reminder_instants(const platform::db::DateTime& submitted, int timespan_days, int prompt_days);

enum class ReminderKind { none, due_shortly, overdue };
// Overdue once `now` is strictly later than the overdue instant, due shortly once it is later
// than the warning instant only.
ReminderKind reminder_kind(const ReminderInstants& at, const platform::db::DateTime& now);

// One pass over the open instances the server started (VexraEnabled, not complete, waiting).
// An overdue state is mailed to the workflow's supervisor with OverdueText, a state past its
// warning instant to the user or group it waits on with PromptText; a group is mailed member
// by member. Each mail goes from the INFORMATION mailbox (an internal message names
// "VEXRA-SERVER" as its sender) and gets its own CHASELOG row, which says when it did not go
// out. With PromptEnabled off, or for an empty text, nothing is mailed and the log says why.
// A selection that cannot be read ends the pass with an error line.
void CHECKCHASING(mail::Server& server);

// The users of a list of user and group names, in order of first appearance: a plain name as
// given, the members of a group (recursively) upper-cased and without repeats. Each group is
// expanded once, so groups that contain each other end. A name whose type cannot be read is
// logged ("ResolveMemberList:") and taken as a user.
std::vector<std::string> ResolveMemberList(const core::DbContext& dbs, const std::vector<std::string>& names);

}  // namespace vexra::tasks
