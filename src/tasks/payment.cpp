/*
 * Mails one submission's payment request to the payer. read_request loads its PAYREQUESTLOG row.
 * PaymentMail::run checks the Sub ID, the template and the server folder, then gathers the
 * request, the submission record and its site address into one PaymentFill. From that fill it
 * fills the mail body and an HTML copy of the payment template, and sends the body with the copy
 * attached. Every failing step returns through refuse, so nothing later in run happens once a step
 * has refused.
 */
#include "tasks/payment.h"

#include <cctype>
#include <cmath>
#include <filesystem>

#include "platform/text/case.h"
#include "core/status_log.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "intake/server.h"
#include "intake/submission_table.h"
#include "mail/send.h"
#include "mail/send_session.h"
#include "mail/template_copies.h"
#include "mail/template_file.h"
#include "mail/template_tokens.h"
#include "platform/db/sql.h"
#include "platform/text/escape.h"
#include "platform/text/safe_name.h"
#include "mail/error_log.h"

namespace fs = std::filesystem;

namespace vexra::tasks {

namespace db = platform::db;

namespace {

constexpr const char* kWhere = "subSendPaymentRequest";

// The first PAYREQUESTLOG row of the Sub ID; nullopt when there is none. A Null where a
// value is needed is an error naming the column.
Result<std::optional<PaymentRequest>> read_request(const core::DbContext& dbs, const std::string& sub_id) {
  using Out = Result<std::optional<PaymentRequest>>;
  auto t = core::OpenDBTable(dbs, "PAYREQUESTLOG", "VEXRADB");
  if (!t) return Out(t.error());
  // Only the first matching row is read; any further rows of the same Sub ID are ignored.
  auto row = t->conn().query_one("SELECT * FROM " + t->quoted() + " WHERE " + db::quote_ident("LGP_SUBID") + " = ?",
                                 {db::Value(sub_id)});
  if (!row) return Out(row.error());
  if (!*row) return Out(std::optional<PaymentRequest>());
  const db::Row& r = **row;
  // All seven columns are checked before any is read, so a request is built whole or not at all;
  // the error names the first Null column in this order.
  for (const char* column : {"PAYMENTUNIQUEID", "CLIENTNAME", "CLIENTEMAIL", "APPTYPENAME", "PAYMENTNAME",
                             "PAYMENTDESC", "PAYMENTVALUE"}) {
    if (r.is_null(column)) {
      return Out(Error(Errc::invalid_argument, "its payment request has no " + std::string(column)));
    }
  }
  PaymentRequest p;
  p.PAYMENTUNIQUEID = platform::text::trimmed(r.text("PAYMENTUNIQUEID"));
  p.CLIENTNAME = platform::text::trimmed(r.text("CLIENTNAME"));
  p.CLIENTEMAIL = platform::text::trimmed(r.text("CLIENTEMAIL"));
  p.APPTYPENAME = platform::text::trimmed(r.text("APPTYPENAME"));
  p.PAYMENTNAME = platform::text::trimmed(r.text("PAYMENTNAME"));
  p.PAYMENTDESC = platform::text::trimmed(r.text("PAYMENTDESC"));
  p.PAYMENTVALUE = r.number("PAYMENTVALUE");
  return Out(std::optional<PaymentRequest>(std::move(p)));
}

class PaymentMail {
 public:
  PaymentMail(intake::Server& server, const std::string& sub_id) : server_(server), sub_id_(sub_id) {}

  bool run() {
    // The Sub ID becomes part of the document's file name below, so it is checked before anything
    // is read or written.
    if (!is_plain_sub_id(sub_id_)) return refuse("\"" + sub_id_ + "\" is not a plain Sub ID");
    auto request = read_request(server_, sub_id_);
    if (!request) return refuse(request.error().message);
    if (!*request) return refuse("there is no payment request (PAYREQUESTLOG) for it");
    const auto& tmpl = server_.store.templates.PAYMENTTEMPLATE;
    const fs::path template_file = tmpl.file();
    if (template_file.empty()) return refuse("no payment template (PAYMENTTEMPLATE) is set");
    const std::string central = platform::text::trimmed(server_.local.CentralPath);
    if (central.empty()) return refuse("there is no server folder for the payment document");

    PaymentFill fill;
    fill.request = **request;
    // One time serves the whole run, so CREATEDATE and PAY_PROCESSEDDATE match in the mail body
    // and the document.
    fill.now = server_.now();
    fill.submission.SubID = sub_id_;
    // id and no_bc are scratch values handed to LoadSubLog, so whatever it does with them leaves
    // sub_id_ as it is.
    std::string id = sub_id_, no_bc;
    (void)store::LoadSubLog(server_, id, fill.submission, no_bc);  // an unknown one leaves its tokens empty
    intake::fill_site_address(server_, fill.submission);
    const auto& s = fill.submission;
    fill.site = {s.LocAdd1, s.LocAdd2, s.LocAdd3, s.LocAdd4, s.LocPostcode};

    // The mail body is filled as plain text; only the document copy below is HTML-escaped.
    std::string body = server_.store.general.PaymentText;
    FillPaymentText(body, fill);

    // For central "/srv", Sub ID "AB12" and a trimmed TemplateFormat of ".htm" this gives
    // /srv/RECEIPTS/PAYAB12.htm.
    const fs::path document = fs::path(central) / "RECEIPTS" / ("PAY" + sub_id_ + platform::text::trimmed(tmpl.TemplateFormat));
    if (Status st = mail::copy_template_file(template_file, document); !st.ok()) {
      return refuse("the payment document could not be made: " + st.error().message);
    }
    server_.host.pump();
    auto html = mail::subReadHTMLFile(document);
    if (!html) return refuse("the payment document could not be read: " + html.error().message);
    // The same fill, escaped, so a value such as a client name holding "<" or "&" cannot break the
    // document's markup.
    FillPaymentText(*html, fill, true);
    if (Status st = mail::subSaveHTMLFile(document, *html); !st.ok()) {
      return refuse("the payment document could not be written: " + st.error().message);
    }

    const auto& box = server_.store.working_mailboxes.SUBMISSIONS;
    // The session is logged off right after the send and before the outcome is checked, so it is
    // closed on both paths.
    auto session = mail::MailSession::logon(server_, box.EmailUserName, box.EmailPassword);
    if (!session) return refuse("the submissions mailbox could not be used: " + session.error().message);
    mail::ComposedMail m;
    m.recipient_name = fill.request.CLIENTNAME;
    m.recipient_address = fill.request.CLIENTEMAIL;
    m.subject = " Payment Request";
    m.attachments = {document.string()};
    m.body = body;
    m.skip_spooler_wait = true;
    const auto not_sent = mail::not_mailed(mail::SendCdoMessageInSession(server_, *session, m));
    session->logoff();
    if (not_sent) return refuse("the request was not mailed: " + *not_sent);
    core::log_line(server_, "Payment request for " + sub_id_ + " sent to " + m.recipient_address);
    return true;
  }

 private:
  // Writes the reason both to the error line, prefixed with kWhere and the Sub ID, and to the
  // PAYMENT error log, then gives false so run can return it directly.
  bool refuse(const std::string& reason) {
    core::log_error_line(server_, std::string(kWhere) + ":" + sub_id_ + " - " + reason);
    mail::subLogError(server_, "PAYMENT", "Payment request not sent: " + reason, server_.now(), sub_id_,
                       "Payment Not Sent");
    return false;
  }

  intake::Server& server_;
  std::string sub_id_;
};

}  // namespace

// A run of letters, "-" or "_", then at least one digit, and nothing after. "AB-12" passes, and so
// does "123" with an empty prefix; "AB" and "12A" fail. is_safe_name must also agree.
bool is_plain_sub_id(const std::string& sub_id) {
  const auto prefix_char = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
  std::size_t i = 0;
  while (i < sub_id.size() && prefix_char(sub_id[i])) ++i;
  const std::size_t digits_from = i;
  while (i < sub_id.size() && std::isdigit(static_cast<unsigned char>(sub_id[i]))) ++i;
  return i == sub_id.size() && i > digits_from && platform::text::is_safe_name(sub_id);
}

// Rounds to whole pence, then formats the absolute value: 1234567.891 gives 123456789 pence, so
// the text is the currency sign and then 1,234,567.89.
std::string currency_text(double value) {
  const long long pence = std::llround(std::fabs(value) * 100.0);
  std::string whole = std::to_string(pence / 100);
  // Commas go in from the right every three digits; each insert lies to the left of the ones
  // before it, so their positions stay valid.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ",");
  char fraction[4];
  std::snprintf(fraction, sizeof fraction, "%02lld", pence % 100);
  // The minus appears only when the rounded amount is non-zero, so -0.004 gives a plain zero
  // amount.
  return std::string(value < 0 && pence > 0 ? "-" : "") + "\xC2\xA3" + whole + "." + fraction;
}

// Builds the whole name-to-value table, then fills it in with one FillTextTokens call. SUBPPREF
// and PPREF share PPREF, and LGP-REF and LGP_REF share LGPRef.
void FillPaymentText(std::string& text, const PaymentFill& f, bool html) {
  const auto& s = f.submission;
  const auto& p = f.request;
  const std::pair<const char*, std::string> tokens[] = {
      {"SUBID", s.SubID},
      {"BCID", s.BCREF},
      {"SUBPPREF", s.PPREF},
      {"PPREF", s.PPREF},
      {"CREATEDATE", core::long_stamp(f.now)},
      {"LOC_ADD1", f.site.LocAdd1},
      {"LOC_ADD2", f.site.LocAdd2},
      {"LOC_ADD3", f.site.LocAdd3},
      {"LOC_ADD4", f.site.LocAdd4},
      {"LOC_POSTCODE", f.site.LocPostcode},
      {"LGP-REF", s.LGPRef},
      {"LGP_REF", s.LGPRef},
      {"PAY-UNIQUEID", p.PAYMENTUNIQUEID},
      {"PAY_NAME", p.PAYMENTNAME},
      {"PAY_PROCESSEDDATE", core::format_local(f.now, "%d/%m/%Y")},
      {"PAY_DESC", p.PAYMENTDESC},
      {"PAY_VALUE", currency_text(p.PAYMENTVALUE)},
      {"PAY_CLIENTNAME", p.CLIENTNAME},
      {"PAY_CLIENTEMAIL", p.CLIENTEMAIL},
      {"APPTYPE", p.APPTYPENAME},
  };
  mail::TokenValues values;
  for (const auto& [name, value] : tokens) values.set(name, html ? platform::text::html_escape(value) : value);
  text = mail::FillTextTokens(text, values);
}

bool subSendPaymentRequest(intake::Server& server, const std::string& sub_id) {
  return PaymentMail(server, sub_id).run();
}

}  // namespace vexra::tasks
