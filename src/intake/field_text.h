// Small text rules the intake applies to values read from submission files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "store/general_settings.h"

namespace vexra::intake {

// Character by character: CR, "'", "," and ":" become "-" in key mode, else a blank; "/" and
// "\" become "-" in key mode; LF becomes a blank when lf_to_blank is set; a blank right after
// a blank (as put out) is dropped.
std::string clean_field_value(std::string_view value, bool key_mode, bool lf_to_blank);

// The name an attachment is known and matched by, whether received with the mail or named
// in its list: up to a NUL, valid UTF-8 without control characters (as the mail reader gives
// names), the part after the last '/' or '\\', upper-cased.
std::string received_name(std::string_view name);

// The submission's working folder TEMPDIR/VEXRA/<Sub ID>. A blank TEMPDIR, or a Sub ID that
// is not a plain name, is refused.
Result<std::filesystem::path> work_folder(const store::GeneralSettings& settings, std::string_view sub_id);

}  // namespace vexra::intake
