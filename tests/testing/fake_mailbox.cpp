/*
 * Keeps folders as lists of raw mails in a map keyed by folder name, with the Inbox under INBOX
 * whatever case it is asked by. Every operation on mails and folders requires a prior logon.
 * One-shot failures queued by the fail_next_* setters are returned ahead of the normal work and
 * then cleared. Ids come from one counter shared by deliver and append, so no two stored mails
 * share an id. FakeTransport builds each mail it is given and keeps the built form.
 */
#include "testing/fake_mailbox.h"

#include <glib.h>

#include <algorithm>

#include "platform/mailbox/names.h"

namespace vexra::testing {

using namespace platform::mailbox;

FakeStore::FakeStore(std::string profile, std::optional<std::string> password)
    : profile_(std::move(profile)), password_(std::move(password)) {
  // Creating the Inbox entry up front makes has_folder("INBOX") true and gives find_in_inbox a
  // list from the start.
  folders_["INBOX"];
}

std::string FakeStore::key(std::string_view folder) {
  std::string k(folder);
  // Only INBOX is matched without regard to case: "inbox" maps to "INBOX", while "Done" and "done"
  // stay two separate folders.
  return g_ascii_strcasecmp(k.c_str(), "INBOX") == 0 ? "INBOX" : k;
}

MessageId FakeStore::deliver(std::string raw, Clock::time_point received) {
  MessageId id = std::to_string(next_id_++);
  folders_["INBOX"].push_back({id, std::move(raw), received});
  return id;
}

const std::vector<FakeStore::Stored>& FakeStore::folder(const std::string& name) const {
  // A static empty list lets a missing folder still be returned by reference.
  static const std::vector<Stored> kNone;
  auto it = folders_.find(key(name));
  return it == folders_.end() ? kNone : it->second;
}

bool FakeStore::has_folder(const std::string& name) const { return folders_.count(key(name)) > 0; }

Status FakeStore::logon(const std::string& password) {
  // With no password set, any password is accepted.
  if (password_ && password != *password_) {
    return Error(Errc::auth, "Logon to " + profile_ + " failed: the server refused the login");
  }
  logged_on_ = true;
  return ok_status();
}

void FakeStore::logoff() { logged_on_ = false; }

Status FakeStore::require_logon() const {
  if (!logged_on_) return Error(Errc::mail, "the mail store of " + profile_ + " is not logged on");
  return ok_status();
}

std::vector<FakeStore::Stored>::iterator FakeStore::find_in_inbox(const MessageId& id) {
  auto& inbox = folders_["INBOX"];
  return std::find_if(inbox.begin(), inbox.end(), [&](const Stored& s) { return s.id == id; });
}

Result<std::vector<MessageId>> FakeStore::inbox_snapshot() {
  VEXRA_TRY(require_logon());
  // The logon check comes first, so a queued failure is only consumed by a call made while logged
  // on.
  if (fail_snapshot_) {
    Error e = *fail_snapshot_;
    fail_snapshot_.reset();
    return e;
  }
  std::vector<MessageId> ids;
  for (const auto& s : folders_["INBOX"]) ids.push_back(s.id);
  return ids;
}

Result<Message> FakeStore::fetch(const MessageId& id) {
  VEXRA_TRY(require_logon());
  if (fail_fetch_) {
    Error e = *fail_fetch_;
    fail_fetch_.reset();
    return e;
  }
  auto it = find_in_inbox(id);
  if (it == folders_["INBOX"].end()) return message_gone(id);
  // The size check runs on the raw text before parsing; a parse error keeps its code and gains the
  // id in its message.
  VEXRA_TRY(check_size(id, it->raw.size()));
  auto msg = Message::parse(it->raw);
  if (!msg) return Error(msg.error().code, "message " + id + ": " + msg.error().message);
  // The id and received time from the stored entry override whatever parsing gave the message.
  msg->set_id(id);
  msg->set_received(it->received);
  return msg;
}

Status FakeStore::move_to_folder(const MessageId& id, std::string_view folder) {
  // create_folder runs first, checking the logon and the name and making the target, so the folder
  // exists even when the message turns out to be gone.
  VEXRA_TRY(create_folder(folder));
  auto it = find_in_inbox(id);
  if (it == folders_["INBOX"].end()) return message_gone(id);
  Stored s = std::move(*it);
  folders_["INBOX"].erase(it);
  folders_[key(folder)].push_back(std::move(s));
  return ok_status();
}

Status FakeStore::remove(const MessageId& id) {
  VEXRA_TRY(require_logon());
  auto it = find_in_inbox(id);
  if (it == folders_["INBOX"].end()) return message_gone(id);
  folders_["INBOX"].erase(it);
  return ok_status();
}

Status FakeStore::create_folder(std::string_view folder) {
  VEXRA_TRY(require_logon());
  // The Inbox is exempt from the name check; creating a folder that already exists changes
  // nothing.
  if (key(folder) != "INBOX") VEXRA_TRY(check_folder_name(folder));
  folders_[key(folder)];
  return ok_status();
}

Status FakeStore::append(std::string_view folder, std::string_view raw) {
  VEXRA_TRY(create_folder(folder));
  // The received time here is the real clock's now, not a test's fixed time.
  folders_[key(folder)].push_back({std::to_string(next_id_++), std::string(raw), Clock::now()});
  return ok_status();
}

FakeTransport::FakeTransport(Account account) : account_(std::move(account)) {}

Status FakeTransport::send(const OutgoingMessage& mail) {
  // A queued failure wins even over a mail that would not build; neither a failure nor a build
  // error is recorded in sent_.
  if (fail_send_) {
    Error e = *fail_send_;
    fail_send_.reset();
    return e;
  }
  auto built = with_account_sender(account_, mail).build();
  if (!built) return built.error();
  sent_.push_back(std::move(*built));
  return ok_status();
}

}  // namespace vexra::testing
