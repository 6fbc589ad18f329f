// The senders of every mail the server composes, and of its internal messages.
//
//  - SendCdoMessageToAnyone: a session of its own, opened and closed within the call. With
//    no recipient address the recipient is looked up in the user table and gets an internal
//    message (kind "DOCVANE"), a mail (kind "EMAIL"), or nothing.
//  - SendCdoMessageInSession: one mail through a session the caller holds (receipts).
//  - SendCdoMessageNow: the support mail of the configuration check, with the AutoMail footer.
//
// Each returns whether the mail went out. A failure is also written as an "ER:" status line
// naming the sender; a caller concerned with a submission adds its own error-log entry.
// Addresses are checked by the mail layer to be one addr-spec each; header texts are
// cleaned of control characters there. The mailbox start commands run as configured; the
// spooler waits and forced delivery are kept as calls but have nothing to wait for here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mail/send_session.h"
#include "platform/result.h"
#include "store/mailbox_settings.h"

namespace vexra::mail {
struct Server;
}

namespace vexra::mail {

// The mailbox a mail is sent from: a mailbox setting's profile, address and password.
struct SendingMailbox {
  std::string profile;   // names a mail account; empty: the default account
  std::string address;   // the mailbox's own address (the account's From is used)
  std::string password;  // never logged
};

// The sending mailbox of a mailbox setting (callers pass the working copies).
inline SendingMailbox sending_mailbox(const store::MailboxSettings& m) {
  return {m.EmailUserName, m.EmailAddress, m.EmailPassword};
}

// One composed mail. Copy names and addresses pair by index; the number of copy names sets
// the number of copies.
struct ComposedMail {
  std::string recipient_name;
  std::string recipient_address;  // in and out, see the senders
  std::vector<std::string> copy_names;
  std::vector<std::string> copy_addresses;
  std::string subject;
  std::string attachment_kind;           // "DOCVANE": an internal message lists the attachments
  std::vector<std::string> attachments;  // full paths
  std::string body;
  bool skip_spooler_wait = false;
  std::string internal_sender;  // the sender an internal message names; empty: the profile
  std::string once_key;         // names a mail a cut-short run may send again (see OutgoingMessage::once)
};

enum class Delivery {
  mailed,    // handed to the mail server (or outbox folder)
  internal,  // posted as an internal message
  none,      // the recipient takes no mail (kind "DOCVAN", unknown kind, or no address)
};

// Whether a send went out as a mail; the reason when it did not.
std::optional<std::string> not_mailed(const Result<Delivery>& sent);

// recipient_address is trimmed (CleanStr) on entry. Not empty: a mail from `from` to it.
// Empty: the user-table road; after an internal message it reads "DOCVANE:" and the name.
Result<Delivery> SendCdoMessageToAnyone(Server& server, const SendingMailbox& from, ComposedMail& mail);
// The same without the status line, for a caller that reports the failure itself.
Result<Delivery> SendToAnyoneUnlogged(Server& server, const SendingMailbox& from, ComposedMail& mail);

// Sends through the caller's session, which stays logged on. An empty recipient address is
// replaced by the user's address from the user table, whatever the user's kind; with none,
// nothing is sent (Delivery::none) and nothing is logged. A copy address that holds several
// addresses joined by ";" (a configured list) becomes one copy recipient per address, and
// the caller's copy lists come back extended.
Result<Delivery> SendCdoMessageInSession(Server& server, MailSession& session, ComposedMail& mail);
// The same without the status line, for a caller that reports the failure itself.
Result<Delivery> SendInSessionUnlogged(Server& server, MailSession& session, ComposedMail& mail);

struct SendNowResult {
  bool sent = false;
  std::string status;  // "Sent by AutoMail:hh:nn:ss dd-mm-yyyy" or "Unable to send message ..."
};
// A failure also shows a warning box with the status text. Attachments are used from the
// first entry; empty entries are skipped.
SendNowResult SendCdoMessageNow(Server& server, MailSession& session, const std::string& recipient_name,
                                const std::string& recipient_address, const std::string& subject,
                                const std::string& body, const std::vector<std::string>& attachments);

}  // namespace vexra::mail
