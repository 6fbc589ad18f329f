/*
 * Asks the operator for a support question and mails it, headed by the product name and version,
 * to the installation's support address.
 */
#include "mail/support_query.h"

#include "core/dialogs.h"
#include "mail/server.h"
#include "core/text_routines.h"
#include "mail/send.h"

namespace vexra::mail {

Result<mail::Delivery> SendSupportQuery(Server& server) {
  std::string answer =
      core::AskQuestion(server, "Enter Details of your support query", "Docvane Support Email", "", true, 255);
  // A cancelled dialog ("{-1}") or an empty answer ends here with Delivery::none, before any mail
  // is composed.
  if (answer == "{-1}" || answer.empty()) return mail::Delivery::none;
  const docreg::CurrentUserRecord& user = server.docreg.CurrentUser;
  mail::ComposedMail m;
  m.recipient_name = "Docvane Support";
  m.recipient_address = "SMTP:" + server.installation.SupportMailAddress;
  m.subject = "TS:" + server.docreg.CurrentUserName + " at " + server.installation.OrganisationName;
  m.body = std::string(core::Server::kProductName) + " -V." + VEXRA_VERSION + "\n" + answer;
  // Sent with the signed-in user's mail profile and password; the middle field is left empty.
  return mail::SendCdoMessageToAnyone(server, {user.EMAILPROFILE, "", user.EmailPassword}, m);
}

}  // namespace vexra::mail
