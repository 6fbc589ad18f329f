// What the registrations log for each gateway result code and for each result of reading a
// Planning Portal proposal.
#pragma once

#include <string>

namespace vexra::tasks {

// The planning registration's text for a result code other than success (-1).
std::string planning_result_text(int code);

// The building-control registration's text for a result code other than success: it follows
// the Sub ID, begins with a blank, and is an error line unless is_error says otherwise.
struct BcResultText {
  std::string text;
  bool is_error = true;
};
BcResultText building_control_result_text(int code);

// The planning registration's text for a load result other than 1 (read).
std::string planning_load_text(int load_result);

}  // namespace vexra::tasks
