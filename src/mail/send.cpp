/*
 * Builds and sends the server's outgoing mails along three roads: a session of its own per mail
 * for a known address, a user-table lookup that either posts an internal message or mails the
 * looked-up address after running the mailbox start commands, and a session the caller holds. Each
 * road builds an OutgoingMessage through compose, with a BuildWording table choosing the log
 * texts, then passes it to the session's transport through hand_over. The logged public senders
 * write a failure line naming the sender, while the Unlogged ones leave reporting to the caller.
 * SendCdoMessageNow builds its message directly, adds its own footer and shows a warning box on
 * failure.
 */
#include "mail/send.h"

#include "core/boxes.h"
#include "core/dialogs.h"
#include "core/file_routines.h"
#include "mail/server.h"
#include "core/status_log.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "docreg/counters.h"
#include "docreg/internal_mail.h"
#include "docreg/storage_names.h"
#include "mail/mail_identity.h"
#include "mail/addresses.h"
#include "platform/mailbox/outgoing.h"
#include "platform/text/case.h"

namespace vexra::mail {

using platform::text::trim_blanks;

namespace mb = platform::mailbox;

namespace {

// The log texts and address contexts of one way of building a mail; they differ by road so
// a log reader can tell which road a mail took.
struct BuildWording {
  const char* to_name;
  const char* to_type;
  const char* to_address;
  const char* to_context;
  const char* cc_name;
  const char* cc_context;
  const char* attachment;
  bool attachment_by_name;  // the line shows the file name, else the whole path
  bool empty_cc_name_shows_address;
};

// Used by mail_road, where the address is already known: attachment lines show the whole path.
constexpr BuildWording kMailRoad{"Setting Recip Name ",      "Setting Recip Type 1",       "Setting recip Addr ",
                                 " sendcdomessagetoanyone",  "Setting CC Recip Name ",     " ccSendCdoMessageToAnyone",
                                 "Adding attachment ",       false,                        false};
// Used by user_mail_road after the user-table lookup: attachment lines show only the file name.
constexpr BuildWording kUserRoad{"Setting Recip. Name ",     "Setting Recip Type1",        "Setting recip Address ",
                                 " cdoMessage to Anyone",    "Setting CC Name ",           " CC in cdo message to any one",
                                 "Adding Attachments ",      true,                         false};
// Used by in_session, and the only wording where a copy with an empty name takes its log-formatted
// address as display name.
constexpr BuildWording kInSession{"Setting Recip. Name ",    "Setting Recip Type1",        "Setting recip Address ",
                                  " cdoMessage to Anyone",   "Setting CC Name ",           " CC in cdo message to any one",
                                  "Adding Attachments ",     true,                         true};

// Under NAMESTYLE "DUPLICATE", compose and SendCdoMessageNow give each recipient its log-formatted
// address as display name instead of the stored name.
bool duplicate_names(const core::LogContext& ctx) { return ctx.mail_client.NAMESTYLE == "DUPLICATE"; }

// The message of `mail` to `address`, each step logged.
mb::OutgoingMessage compose(const core::LogContext& ctx, const ComposedMail& mail, const std::string& address,
                            const BuildWording& w) {
  mb::OutgoingMessage out;
  core::log_line(ctx, w.to_name + mail.recipient_name);
  core::log_line(ctx, w.to_type);
  std::string shown = formatted_for_log(ctx, address, w.to_context);
  core::log_line(ctx, w.to_address + shown);
  out.to(address, duplicate_names(ctx) ? shown : mail.recipient_name);

  for (std::size_t i = 0; i < mail.copy_names.size(); ++i) {
    std::string name = mail.copy_names[i];
    // Copy names set the count: a name without a matching address gets an empty address.
    std::string cc = i < mail.copy_addresses.size() ? mail.copy_addresses[i] : std::string();
    core::log_line(ctx, w.cc_name + name);
    std::string cc_shown = formatted_for_log(ctx, cc, w.cc_context);
    core::log_line(ctx, "Setting CC Addr " + cc_shown);
    if (duplicate_names(ctx) || (w.empty_cc_name_shows_address && name.empty())) name = cc_shown;
    core::log_line(ctx, "Setting CC Type 2");
    out.cc(cc, name);
  }

  // One blank per attachment position follows the body, as the mail texts always had it.
  out.subject(mail.subject).text(mail.body + std::string(mail.attachments.size() + 1, ' '));
  // An empty once_key leaves the message without one.
  if (!mail.once_key.empty()) out.once(mail.once_key);
  for (const auto& path : mail.attachments) {
    std::string name = path;
    // The name starts as the whole path, so the log line still has text if no file name is taken
    // out.
    docreg::FileNameOfPath(path, name);
    core::log_line(ctx, w.attachment + (w.attachment_by_name ? name : path));
    out.attach_file(path);
    ctx.host().pump();
  }
  return out;
}

// Sends and, outside test runs, forces delivery when the settings ask for it.
Status hand_over(const core::LogContext& ctx, MailSession& session, const mb::OutgoingMessage& msg, bool log_about) {
  // A test run sends and returns at once: no log line, no pumping and no forced delivery.
  if (ctx.run.blnTesting) return session.transport().send(msg);
  if (log_about) core::log_line(ctx, "About to send");
  ctx.host().pump();
  // A send failure returns here, before forced delivery is tried.
  VEXRA_TRY(session.transport().send(msg));
  if (ctx.mail_client.RUNDELIVERY) session.deliver_now();
  ctx.host().pump();
  return ok_status();
}

void spooler_wait_after(Server& server, const ComposedMail& mail) {
  // A mail can opt out of the wait even when the CHECKSPOOLER setting asks for it.
  if (!mail.skip_spooler_wait && server.mail_client.CHECKSPOOLER) core::SpoolerWait(server);
}

// Logs on to the sending mailbox for this one mail. A logon failure returns before anything is
// composed.
Status mail_road(Server& server, const SendingMailbox& from, const ComposedMail& mail) {
  auto session = MailSession::logon(server, from.profile, from.password);
  if (!session) return session.error();
  server.host.pump();
  VEXRA_TRY(hand_over(server, *session, compose(server, mail, mail.recipient_address, kMailRoad), true));
  server.host.pump();
  core::log_line(server, "logging off");
  session->logoff();
  server.host.pump();
  spooler_wait_after(server, mail);
  return ok_status();
}

// The mailbox start commands whose names the profile holds, in a fixed order.
void run_start_commands(const core::LogContext& ctx, const std::string& profile) {
  // The match is by substring on the upper-cased profile, so "Tracking2" runs TRACKINIT. A profile
  // naming two mailboxes runs both, in the order listed.
  const std::string upper = platform::text::to_upper(profile);
  const std::pair<const char*, const std::string*> commands[] = {
      {"SUBMISSIONS", &ctx.mail_client.SUBINIT},
      {"INFORMATION", &ctx.mail_client.INFOINIT},
      {"TRACKING", &ctx.mail_client.TRACKINIT}};
  for (const auto& [mailbox, command] : commands) {
    if (upper.find(mailbox) == std::string::npos || command->empty()) continue;
    // A failed start command is only logged. The send goes on.
    if (auto st = core::RunAndWait(ctx.host(), ctx.env.runner(), *command); !st.ok()) {
      core::log_failure(ctx, "SendCdoMessageToAnyone", st.error());
    }
  }
}

Status user_mail_road(Server& server, const SendingMailbox& from, const ComposedMail& mail,
                      const std::string& address) {
  server.host.pump();
  if (server.mail_client.CHECKSPOOLER) core::SpoolerWait(server);
  run_start_commands(server, from.profile);
  server.host.pump();
  // A fixed three-second pause separates the start commands from the logon.
  core::WaitSeconds(server.host, 3);
  auto session = MailSession::logon(server, from.profile, from.password);
  if (!session) return session.error();
  server.host.pump();
  VEXRA_TRY(hand_over(server, *session, compose(server, mail, address, kUserRoad), false));
  server.host.pump();
  session->logoff();
  server.host.pump();
  spooler_wait_after(server, mail);
  return ok_status();
}

// The stored form of an internal message's attachment list: ";" then each path and ";".
std::string internal_attachment_list(const ComposedMail& mail) {
  // Only attachment kind "DOCVANE" lists paths. Attachments a and b give ";a;b;".
  if (mail.attachment_kind != "DOCVANE") return {};
  std::string list = ";";
  for (const auto& p : mail.attachments) list += p + ";";
  return list;
}

// False when the document system keeps no internal mail for the recipient ("[REMOTE]").
Result<bool> post_internal(Server& server, const SendingMailbox& from, ComposedMail& mail) {
  // A new MAILREF number identifies the internal message. If none can be drawn, nothing is posted.
  auto id = docreg::GetNumber(server, "MAILREF");
  if (!id) return id.error();
  const std::string& sender = mail.internal_sender.empty() ? from.profile : mail.internal_sender;
  docreg::InternalMessage msg{*id,     mail.recipient_name, "",        sender,       "Normal Priority",
                              server.now(), mail.subject,   mail.body, internal_attachment_list(mail), false};
  auto written = docreg::PostInternalMail(server, msg);
  // Only a post that succeeded and was written rewrites the address, e.g. recipient "Clerk"
  // becomes "DOCVANE:Clerk".
  if (written.ok() && *written) mail.recipient_address = "DOCVANE:" + mail.recipient_name;
  return written;
}

Result<Delivery> to_anyone(Server& server, const SendingMailbox& from, ComposedMail& mail) {
  // A non-empty cleaned address takes the direct road; an empty one falls to the user-table lookup
  // below.
  mail.recipient_address = core::CleanStr(mail.recipient_address);
  if (!mail.recipient_address.empty()) {
    VEXRA_TRY(mail_road(server, from, mail));
    return Delivery::mailed;
  }
  mail::MailIdentity id{mail.recipient_name, "", "", ""};
  VEXRA_TRY(mail::GetEmailProps(server, id));
  // The recipient's kind from the user table picks the road. An "EMAIL" kind without an address,
  // or any other kind, ends in Delivery::none with nothing sent.
  if (id.kind == "DOCVANE") {
    auto written = post_internal(server, from, mail);
    if (!written) return written.error();
    return *written ? Delivery::internal : Delivery::none;
  }
  if (id.kind == "EMAIL" && !id.address.empty()) {
    VEXRA_TRY(user_mail_road(server, from, mail, id.address));
    return Delivery::mailed;
  }
  return Delivery::none;
}

// Each address of a ";"-joined list, blanks trimmed; empty pieces (a trailing ";") dropped.
std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> out;
  std::size_t from = 0;
  // Using "<=" lets the piece after the last ";" be examined. "a; b;" gives "a" and "b", then an
  // empty tail that is dropped. An empty list gives no pieces.
  while (from <= list.size()) {
    std::size_t at = list.find(';', from);
    if (at == std::string::npos) at = list.size();
    std::string piece(trim_blanks(std::string_view(list).substr(from, at - from)));
    if (!piece.empty()) out.push_back(std::move(piece));
    from = at + 1;
  }
  return out;
}

void split_copy_lists(ComposedMail& mail) {
  // Every name gets an address slot: missing ones are padded empty and surplus addresses are
  // dropped.
  mail.copy_addresses.resize(mail.copy_names.size());
  // The count is fixed before the loop, so entries appended here are not split again.
  const std::size_t c = mail.copy_names.size();
  for (std::size_t i = 0; i < c; ++i) {
    if (mail.copy_addresses[i].find(';') == std::string::npos) continue;
    auto pieces = split_list(mail.copy_addresses[i]);
    // A list holding only ";" and blanks gives no pieces, and its entry stays as it was.
    if (pieces.empty()) continue;
    // Name ["Team"] with address "a@x; b@x" becomes names and addresses [a@x, b@x]. The list's own
    // name is replaced by its first address.
    mail.copy_names[i] = mail.copy_addresses[i] = pieces[0];
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      mail.copy_names.push_back(pieces[k]);
      mail.copy_addresses.push_back(pieces[k]);
    }
  }
}

Result<Delivery> in_session(Server& server, MailSession& session, ComposedMail& mail) {
  mail.recipient_address = core::CleanStr(mail.recipient_address);
  std::string address = mail.recipient_address;
  // Unlike to_anyone, the looked-up address is used whatever the user's kind. The mail's own
  // recipient_address stays empty.
  if (address.empty()) {
    mail::MailIdentity id{mail.recipient_name, "", "", ""};
    VEXRA_TRY(mail::GetEmailProps(server, id));
    address = id.address;
    if (address.empty()) return Delivery::none;
  }
  // Only this road splits ";"-joined copy lists, and it does so before composing.
  split_copy_lists(mail);
  VEXRA_TRY(hand_over(server, session, compose(server, mail, address, kInSession), false));
  spooler_wait_after(server, mail);
  return Delivery::mailed;
}

template <class F>
Result<Delivery> logged(const core::LogContext& ctx, const char* sender, F&& send) {
  // The result is returned unchanged. Only a failure adds a log line under the sender name.
  Result<Delivery> r = send();
  if (!r.ok()) core::log_failure(ctx, sender, r.error());
  return r;
}

}  // namespace

std::optional<std::string> not_mailed(const Result<Delivery>& sent) {
  // A failure gives its error message. An internal post or Delivery::none gives a fixed reason,
  // and only a mailed result gives nullopt.
  if (!sent.ok()) return sent.error().message;
  if (*sent != Delivery::mailed) return std::string("the recipient takes no mail");
  return std::nullopt;
}

Result<Delivery> SendCdoMessageToAnyone(Server& server, const SendingMailbox& from, ComposedMail& mail) {
  return logged(server, "SendCdoMessageToAnyone", [&] { return to_anyone(server, from, mail); });
}

Result<Delivery> SendToAnyoneUnlogged(Server& server, const SendingMailbox& from, ComposedMail& mail) {
  return to_anyone(server, from, mail);
}

Result<Delivery> SendCdoMessageInSession(Server& server, MailSession& session, ComposedMail& mail) {
  return logged(server, "SendCdoMessageInSession", [&] { return in_session(server, session, mail); });
}

Result<Delivery> SendInSessionUnlogged(Server& server, MailSession& session, ComposedMail& mail) {
  return in_session(server, session, mail);
}

SendNowResult SendCdoMessageNow(Server& server, MailSession& session, const std::string& recipient_name,
                                const std::string& recipient_address, const std::string& subject,
                                const std::string& body, const std::vector<std::string>& attachments) {
  server.host.pump();
  // The body is preceded by attachment count plus one blanks, at least two: none gives two, three
  // give four.
  const std::size_t upper_bound = attachments.empty() ? 0 : attachments.size() - 1;
  mb::OutgoingMessage msg;
  msg.subject(subject).text(std::string(upper_bound + 2, ' ') + "\n\n" + body + "\n\n\n" +
                            server.installation.OrganisationName + "\nDocvane (" +
                            server.installation.AutoMailWebAddress + ") - AutoMail");
  for (const auto& path : attachments) {
    if (path.empty()) continue;
    std::string folder, name = path;  // a path without a folder is its own name
    // The split fills the name given to the attachment; a path without a folder keeps the whole
    // path as name.
    core::SplitPathUpper(path, folder, name);
    server.host.pump();
    msg.attach_file(path, name);
  }
  std::string shown = formatted_for_log(server, recipient_address, " SendCdoMessageNow");
  // The address used goes to the error log on every call, sent or not.
  core::subAppendErrorLog(server, "SendCDOMessagenow", nullptr, "Mail Address used:" + shown);
  std::string name = recipient_name.empty() ? recipient_address : recipient_name;
  if (duplicate_names(server)) name = shown;
  msg.to(recipient_address, name);
  // With INTERNETMAIL containing "INTERNET" in any case, the normalised address is only logged.
  // The message keeps the address as given.
  if (platform::text::ifind(server.mail_client.INTERNETMAIL, "INTERNET") != std::string::npos) {
    core::subAppendErrorLog(server, "SendCDOMessageNow", nullptr, "Used resolve on email address");
    auto bare = mb::normalise_address(recipient_address);
    core::subAppendErrorLog(server, "SendCDOMessageNow", nullptr,
                            "Resolved address:" + (bare ? *bare : recipient_address));
  }
  // Unlike hand_over, this sends with no forced delivery and no test-run branch.
  Status st = session.transport().send(msg);
  server.host.pump();
  SendNowResult out;
  if (st.ok()) {
    out.sent = true;
    out.status = "Sent by AutoMail:" + core::format_local(server.now(), "%H:%M:%S %d-%m-%Y");
    return out;
  }
  core::log_failure(server, "SendCdoMessageNow", st.error());
  // The same status text is returned to the caller and shown in the warning box.
  out.status = "Unable to send message " + subject + "-\n" + st.error().message;
  core::show_box(server.host, out.status, platform::ui::Icon::exclamation, core::Server::kProductName);
  return out;
}

}  // namespace vexra::mail
