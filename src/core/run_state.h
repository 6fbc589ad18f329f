// Process-wide run state of one server run (what the original kept as globals).
#pragma once

#include <string>

namespace vexra::core {

struct RunState {
  std::string command_line;     // argv joined with single blanks
  std::string strStartMode;     // START: empty means manual mode
  std::string strEndMode;       // END
  bool blnServerRunning = false;
  bool blnClosingByCode = false;
  bool blnTesting = false;
  bool blnVerboseShown = false;
  bool blnPaymentTemplate = false;
  std::string strCurrentDataSet;
  bool blnDataSetChanged = false;
  std::string update_id_from;   // UPDATEIDFROM, trimmed
  std::string update_id_to;     // UPDATEIDTO, trimmed
  bool check_in_progress = false;  // a mailbox check (or support mail) is running
  // A database, mailbox or mail server could not be reached (a refused or lost connection, a
  // refused logon) during the run; the failure itself is logged where it happened.
  bool reach_failed = false;
  // A question was answered so that the program ends (start-up stops at its next check).
  bool end_requested = false;
};

}  // namespace vexra::core
