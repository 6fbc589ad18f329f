/*
 * Runs g_mime_init once per process through std::call_once, and copies g_malloc'd strings into
 * std::string before freeing them.
 */
#include "platform/mailbox/gmime_util.h"

#include <mutex>

namespace vexra::platform::mailbox {

void ensure_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::string take_gstring(char* s) {
  if (!s) return {};
  std::string out(s);
  g_free(s);
  return out;
}

}  // namespace vexra::platform::mailbox
