// The point between two items of a job (mails of a check, tasks of the list), where nothing
// is half done: the app serves a waiting back-office request there.
#pragma once

namespace vexra::mail {

struct Server;

// Calls the state's safe_point hook, when one is set.
void safe_point(Server& server);

}  // namespace vexra::mail
