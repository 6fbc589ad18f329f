// The answer to a tracking request: an applicant mails the subject tag of a submission and
// gets back its workflow states, as a filled copy of the tracking template attached to the
// tracking text. The reply goes to the address recorded with the submission, never to the
// requester's own address, so nobody learns about a submission that is not theirs.
#pragma once

#include "mail/send_session.h"
#include "platform/mailbox/message.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

enum class TrackingOutcome {
  not_a_request,  // the trimmed subject holds no tag: left in the Inbox untouched
  unanswered,     // unknown tag, submission not in the register, or a failure: left in the Inbox
  answered,       // the reply went out (saying so when the submission has no workflow yet)
};

// Answers one request. Every request with a tag gets one TRACKINGLOG row, however many
// checks meet it, and one error-log entry when it cannot be answered. A request that could
// not be answered stays in the Inbox; an answered one gets its TRACKLOGOUT row and is
// deleted when [DELETE] is on and the run is not a test. `session` is the check's session:
// with [SINGLEPROFILE] the reply goes out through it, otherwise from the INFORMATION mailbox.
// Failures are logged ("subActionTracking:"), never raised.
TrackingOutcome answer_tracking_request(Server& server, MailSession& session,
                                        const platform::mailbox::Message& message);

}  // namespace vexra::mail
