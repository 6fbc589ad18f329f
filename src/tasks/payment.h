// Payment requests: another program writes what an applicant is to pay into PAYREQUESTLOG
// and a PAYMENT task asks the server to mail it. The request is mailed from the submissions
// mailbox with a filled copy of the payment template attached. Nothing is recorded of a
// request sent, so it goes out again on each pass of the task list while its task stays.
#pragma once

#include <chrono>
#include <string>

#include "store/submission_log.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::tasks {

// One PAYREQUESTLOG row: the first of its Sub ID.
struct PaymentRequest {
  std::string PAYMENTUNIQUEID, CLIENTNAME, CLIENTEMAIL, APPTYPENAME, PAYMENTNAME, PAYMENTDESC;
  double PAYMENTVALUE = 0;
};

// The site address of the submission table row, as the payment tokens use it.
struct SiteAddress {
  std::string LocAdd1, LocAdd2, LocAdd3, LocAdd4, LocPostcode;
};

// Whether a Sub ID is a plain one (letters, "-" or "_", then digits) that may name a file.
bool is_plain_sub_id(const std::string& sub_id);

// An amount as the payment texts show it: "£1,234.50", "-£3.00".
std::string currency_text(double value);

// What a payment text is filled from.
struct PaymentFill {
  store::SubmissionRecord submission;
  PaymentRequest request;
  SiteAddress site;
  std::chrono::system_clock::time_point now;
};

// Replaces the payment tokens, any case, in one scan (inserted values are not searched
// again): [SUBID] [BCID] [SUBPPREF] [PPREF] [CREATEDATE] [LOC_ADD1]..[LOC_ADD4]
// [LOC_POSTCODE] [LGP-REF] [LGP_REF] [PAY-UNIQUEID] [PAY_NAME] [PAY_PROCESSEDDATE]
// [PAY_DESC] [PAY_VALUE] [PAY_CLIENTNAME] [PAY_CLIENTEMAIL] [APPTYPE]. With html the values
// are HTML-escaped, for the payment document.
void FillPaymentText(std::string& text, const PaymentFill& fill, bool html = false);

// Mails the payment request of one Sub ID to the payer. Nothing is sent, and an error line
// and an error-log entry say why, when the Sub ID is not a plain one, it has no
// PAYREQUESTLOG row (or a row with an empty value), there is no PAYMENTTEMPLATE file, the
// document cannot be made, or the mail does not go out. Returns whether it went out.
bool subSendPaymentRequest(intake::Server& server, const std::string& sub_id);

}  // namespace vexra::tasks
