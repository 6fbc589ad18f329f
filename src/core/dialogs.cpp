#include "core/dialogs.h"

#include <string_view>

#include "core/server.h"

namespace vexra::core {

void SpoolerWait(Server& server) { server.host.pump(); }

std::string AskQuestion(Server& server, const std::string& prompt, const std::string& title,
                        const std::string& default_answer, bool filter, int max_length) {
  platform::ui::Question q{prompt, title, default_answer, filter, max_length};
  // A console that lets through a refused answer is asked again, a bounded number of times.
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto a = server.host.ask(q);
    if (!a) return "{-1}";
    std::string answer = *a;
    if (filter) std::erase_if(answer, [](char c) { return std::string_view(",\t\n\r\"';").find(c) != std::string_view::npos; });
    if (max_length <= 0 || static_cast<int>(answer.size()) < max_length) return answer;
  }
  return "{-1}";
}

}  // namespace vexra::core
