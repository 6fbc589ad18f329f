// Mail state held for the run.
#pragma once


namespace vexra::mail {

struct MailState {
  // Set while an error report is being mailed: a failure met on the way is logged, never
  // reported by mail again.
  bool sending_error_report = false;

  // Whether a check reads the next mails ahead on worker threads where its store allows it;
  // off, each mail is read at its turn only.
  bool read_ahead = true;
};

}  // namespace vexra::mail
