/*
 * Turns gateway result codes and proposal load results into log texts through fixed tables.
 */
#include "tasks/gateway_results.h"

#include <array>

namespace vexra::tasks {

namespace {

struct CodeTexts {
  const char* planning;
  const char* building_control;  // nullptr: the not-error line of code 3
};

// Codes 0 to 10.
constexpr std::array<CodeTexts, 11> kTexts{{
    {"Linkra Request Error Unknown or Unable to find Planning System", " Linkra did not find a listening Application"},
    {"Linkra Session Failed", " Linkra returned RESULT FAILED"},
    {"Linkra Session Cancelled", " Linkra returned RESULT CANCEL"},
    {"Linkra Session Invalid Request", nullptr},
    {"Linkra Session Resend Request", " Linkra returned RESENED REQUEST"},
    {"Linkra Session No Response", " Linkra returned NO CLIENT RESPONSE"},
    {"Linkra Session Unknown Application Type", " Linkra returned UNKNOWN APPLICATION TYPE"},
    {"Linkra Session Invalid XML", " Linkra returned INVALID XML"},
    {"Linkra Session Unique ID Not Found", " Linkra returned UNIQUE ID NOT FOUND"},
    {"Linkra Session PP XML Not Found", nullptr},
    {"Linkra Session Invalid PP XML", nullptr},
}};

bool known(int code) { return code >= 0 && code < static_cast<int>(kTexts.size()); }

}  // namespace

std::string planning_result_text(int code) { return kTexts[known(code) ? code : 0].planning; }

BcResultText building_control_result_text(int code) {
  // Codes 3, 9 and 10, and any code outside 0 to 10 (for example 12), give the generic failure
  // text with is_error false. Other codes give their own text as an error line.
  if (known(code) && kTexts[code].building_control) return {kTexts[code].building_control, true};
  return {" Linkra Failed To Register with BC App", false};
}

std::string planning_load_text(int load_result) {
  static constexpr std::array<const char*, 8> kLoad{
      "General Error",          "File Not Found",        "Not a PP XML",          "Failed to Load",
      "Applications node not found", "No Applications", "Ref Num Not Found", "Formatted Ref Num Not Found"};
  // Load results -1 to -8 index kLoad from its start: -1 gives "General Error" and -8 gives
  // "Formatted Ref Num Not Found". Any other value, such as -9, gives "PP XML Extract Error(-9)".
  if (load_result <= -1 && load_result >= -8) return std::string("PP XML Extract Error - ") + kLoad[-load_result - 1];
  return "PP XML Extract Error(" + std::to_string(load_result) + ")";
}

}  // namespace vexra::tasks
