// Every named call of the console's views, in one table, and how the page is told of a call
// that failed.
#pragma once

#include <string>
#include <string_view>

#include "console/api.h"

namespace vexra::console {

void register_all_calls(ApiTable& table);

// The name a call's job goes by when another request finds it running: the views it serves as
// the operator knows them ("General Settings"), or the call's own name.
std::string call_job_name(std::string_view call);

// The sentence the page shows for a failed call. A failure of the database or of a file says
// what the operator can do and points to the daily log; the views' own refusals, written for
// the operator, stand as they are.
std::string operator_message(const Error& error);

// Runs a call for the page. A failure whose text is not for the operator (a database's
// message with its statement) is logged in full, forced into the daily log, under the call's
// name; the page gets operator_message.
Result<Json> run_page_call(Server& server, std::string_view call, const ApiHandler& handler, const Json& args);

}  // namespace vexra::console
