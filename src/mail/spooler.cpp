/*
 * Runs the operator's Send/Receive. Each mailbox visited is logged on with its store, so its
 * password is checked, and the successful logons are counted. The run covers either the default
 * account alone or the SUBMISSIONS, TRACKING and INFORMATION working mailboxes in turn. Delivery
 * itself is a no-op on the session.
 */
#include "mail/spooler.h"

#include "core/boxes.h"
#include "core/dialogs.h"
#include "mail/server.h"
#include "core/status_log.h"
#include "core/registry.h"
#include "mail/send_session.h"

namespace vexra::mail {

using core::fnGetDefaultProfile;

namespace {

// Returns whether the logon succeeded, which the caller adds to its count. A failed logon writes
// one subRunSpooler error line and nothing else.
bool deliver(Server& server, const std::string& profile, const std::string& password) {
  auto session = MailSession::logon(server, profile, password, MailSession::Use::with_store);
  if (!session) {
    core::log_failure(server, "subRunSpooler", session.error());
    return false;
  }
  session->deliver_now();
  server.host.pump();
  if (server.mail_client.CHECKSPOOLER) core::SpoolerWait(server);
  session->logoff();
  return true;
}

}  // namespace

int subRunSpooler(Server& server, bool all_profiles) {
  int delivered = 0;
  if (!all_profiles) {
    delivered += deliver(server, fnGetDefaultProfile(server), "");
    // This box is shown without an icon, unlike the all-profiles run.
    core::show_box(server.host, "Finished Send/Receive");
    return delivered;
  }
  const auto& m = server.store.working_mailboxes;
  for (const auto* mailbox : {&m.SUBMISSIONS, &m.TRACKING, &m.INFORMATION}) {
    // A mailbox without a profile falls back to the default account, and the loop stops there.
    // Later mailboxes are not visited even if they name a profile.
    if (mailbox->EmailUserName.empty()) {
      delivered += deliver(server, fnGetDefaultProfile(server), "");
      break;
    }
    delivered += deliver(server, mailbox->EmailUserName, mailbox->EmailPassword);
  }
  core::show_box(server.host, "Finished Send/Receive", platform::ui::Icon::information);
  return delivered;
}

}  // namespace vexra::mail
