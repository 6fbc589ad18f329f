// The spooler wait and the free-text question.
#pragma once

#include <string>

namespace vexra::core {

struct Server;

// Holds the caller while the mail spooler works. No spooler exists on this platform, so the
// wait ends at its first check without waiting.
void SpoolerWait(Server& server);

// Asks the operator for a text through the ui host. Returns "{-1}" when cancelled (or when no
// one can answer). With filter set, the characters , TAB LF CR " ' ; are dropped; with
// max_length > 0 only answers shorter than it are accepted.
std::string AskQuestion(Server& server, const std::string& prompt, const std::string& title,
                        const std::string& default_answer, bool filter, int max_length);

}  // namespace vexra::core
