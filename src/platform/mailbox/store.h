// The message store of one mail account: its Inbox, its folders, and the moves and
// deletions that the mailbox check and the intake make. One logon lasts one check.
//
// Walking an Inbox: take inbox_snapshot() once, then visit its ids in any order. Moving or
// deleting a message (by this walk or anyone else) never shifts the others; fetching an id
// that has gone since the snapshot gives Errc::not_found, and the walk goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailbox/account.h"
#include "platform/mailbox/message.h"
#include "platform/result.h"

namespace vexra::platform::mailbox {

// A fetch made by Store::detach_fetch. `read` may run on any thread, once; `current`, on the
// store's thread after `read` returned, says whether the message read is still the one a
// fetch would give now (not moved, deleted or replaced meanwhile). A message that is not
// current, or a read that failed, is fetched again the ordinary way.
struct DetachedFetch {
  std::function<Result<Message>()> read;
  std::function<bool()> current;
};

class Store {
 public:
  virtual ~Store() = default;

  // Errc::auth when the server refuses the login; Errc::mail when it cannot be reached.
  virtual Status logon(const std::string& password) = 0;
  virtual void logoff() = 0;
  // The account's name (what the profile name stood for).
  virtual const std::string& profile_name() const = 0;

  // The ids of the Inbox's messages, oldest first.
  virtual Result<std::vector<MessageId>> inbox_snapshot() = 0;
  // The parsed message with its time received; Errc::not_found when it has gone, Errc::parse
  // when it is no readable mail (it stays where it is).
  virtual Result<Message> fetch(const MessageId& id) = 0;
  // A fetch of `id` that may run on another thread while this store goes on being used, for
  // reading mails ahead; nullopt when fetches must stay on the store's own thread (one
  // connection) or the id is not in the snapshot. Made on the store's thread.
  virtual std::optional<DetachedFetch> detach_fetch(const MessageId& id);
  // Moves an Inbox message into the folder, which is created first when missing.
  virtual Status move_to_folder(const MessageId& id, std::string_view folder) = 0;
  // Deletes an Inbox message for good.
  virtual Status remove(const MessageId& id) = 0;
  // Creates the folder (directly under the root) when missing; an existing one is fine.
  virtual Status create_folder(std::string_view folder) = 0;
  // Stores a whole message (a saved copy of sent mail) into a folder, created when missing.
  // "INBOX" names the Inbox.
  virtual Status append(std::string_view folder, std::string_view raw) = 0;

  // The largest message fetch reads; a larger one is Errc::refused (it stays where it is).
  void set_max_message_bytes(std::uint64_t bytes) { max_message_bytes_ = bytes; }

 protected:
  // The refusal of a message of `size` bytes, or ok when it is within the limit.
  Status check_size(const MessageId& id, std::uint64_t size) const;
  // The same refusal for a message found too large while it was read (its size unknown).
  Error too_large(const MessageId& id) const;
  std::uint64_t max_message_bytes() const { return max_message_bytes_; }

 private:
  std::uint64_t max_message_bytes_ = kDefaultMaxMessageBytes;
};

// The error of a message that is no longer in the Inbox, alike for every store.
Error message_gone(const MessageId& id);

// The store of an account by the scheme of its store URL: maildir, imap or imaps.
Result<std::unique_ptr<Store>> open_store(const Account& account);

}  // namespace vexra::platform::mailbox
