// Mail state held for the run.
#pragma once

namespace vexra::mail {

struct MailState {
  // Set while an error report is being mailed: a failure met on the way is logged, never
  // reported by mail again.
  bool sending_error_report = false;
};

}  // namespace vexra::mail
