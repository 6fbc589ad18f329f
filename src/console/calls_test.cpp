/*
 * Checks call_job_name on two known prefixes and an unknown name. Checks operator_message against
 * a table of errors: each either keeps its own text, or becomes a sentence with the expected
 * start, no '[' left from a statement, and a mention of the daily log.
 */
#include "console/calls.h"

#include <gtest/gtest.h>

namespace vexra::console {
namespace {

TEST(ConsoleCalls, AJobGoesByTheViewsItServes) {
  EXPECT_EQ(call_job_name("settings.save"), "General Settings");
  EXPECT_EQ(call_job_name("removal.run"), "Submission Removal");
  EXPECT_EQ(call_job_name("odd"), "odd");
}

TEST(ConsoleCalls, ThePageGetsASentenceInsteadOfAStatement) {
  struct Case {
    Error error;
    const char* starts;  // nullptr: the error's own text
  };
  // Entries sharing a code (busy, value_too_long, not_found) differ only in whether the text holds
  // a bracketed statement, which decides between the fixed sentence and the text as given.
  const Case cases[] = {
      {{Errc::database, "'x': near \"(\": syntax error [UPDATE \"GENERALSETTINGS\" SET ...]"}, "The database refused this"},
      {{Errc::connection_lost, "server closed the connection [SELECT 1]"}, "The database cannot be reached"},
      {{Errc::busy, "database is locked [UPDATE \"T\" SET ...]"}, "The database is locked by another program"},
      {{Errc::busy, "Vexra Server is busy: Check Submissions is running"}, nullptr},
      {{Errc::value_too_long, "'PromptTime': value too long [UPDATE \"G\" SET ...]"}, "A value is longer than"},
      {{Errc::value_too_long, "Prompt Hour takes at most 50 characters; the value given has 60. Nothing was stored."},
       nullptr},
      {{Errc::missing_table, "'SUBMAP': no such table [SELECT * FROM \"SUBMAP\"]"}, "The server database lacks"},
      {{Errc::not_found, "unable to open database file [SELECT * FROM \"T\"]"}, "Vexra Server could not do this."},
      {{Errc::invalid_argument, "row 7 takes only True or False"}, nullptr},
      {{Errc::not_found, "Select a sub from the list first"}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string shown = operator_message(c.error);
    if (!c.starts) {
      EXPECT_EQ(shown, c.error.message);
      continue;
    }
    // rfind from position 0 can match only at the start, so this checks that shown begins with
    // starts.
    EXPECT_EQ(shown.rfind(c.starts, 0), 0u) << shown;
    EXPECT_EQ(shown.find('['), std::string::npos) << shown;
    EXPECT_NE(shown.find("daily log"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace vexra::console
