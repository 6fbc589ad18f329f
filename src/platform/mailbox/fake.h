// In-memory stand-ins for the Store and the Transport, for unit tests of the layers above.
// They keep the real contracts: snapshot ids stay valid, a vanished message is not_found,
// folder names are checked, mails are really built (so bad addresses fail alike).
#pragma once

#include <map>
#include <optional>

#include "platform/mailbox/store.h"
#include "platform/mailbox/transport.h"

namespace vexra::platform::mailbox {

class FakeStore : public Store {
 public:
  struct Stored {
    MessageId id;
    std::string raw;
    Clock::time_point received;
  };

  explicit FakeStore(std::string profile = "fake", std::string password = {});

  // Test set-up: puts a raw mail into the Inbox and returns its id.
  MessageId deliver(std::string raw, Clock::time_point received = Clock::now());
  // What a folder holds ("INBOX" for the Inbox); empty for a folder that does not exist.
  const std::vector<Stored>& folder(const std::string& name) const;
  bool has_folder(const std::string& name) const;
  bool logged_on() const { return logged_on_; }
  // The next operation of this kind fails with `e` (once).
  void fail_next_fetch(Error e) { fail_fetch_ = std::move(e); }

  Status logon(const std::string& password) override;
  void logoff() override;
  const std::string& profile_name() const override { return profile_; }
  Result<std::vector<MessageId>> inbox_snapshot() override;
  Result<Message> fetch(const MessageId& id) override;
  Status move_to_folder(const MessageId& id, std::string_view folder) override;
  Status remove(const MessageId& id) override;
  Status create_folder(std::string_view folder) override;
  Status append(std::string_view folder, std::string_view raw) override;

 private:
  Status require_logon() const;
  std::vector<Stored>::iterator find_in_inbox(const MessageId& id);
  static std::string key(std::string_view folder);

  std::string profile_;
  std::string password_;
  bool logged_on_ = false;
  int next_id_ = 1;
  std::map<std::string, std::vector<Stored>> folders_;
  std::optional<Error> fail_fetch_;
};

class FakeTransport : public Transport {
 public:
  explicit FakeTransport(Account account = {});

  Status send(const OutgoingMessage& mail) override;

  // Every mail sent, as built for the wire.
  const std::vector<BuiltMail>& sent() const { return sent_; }
  // The next send fails with `e` (once).
  void fail_next_send(Error e) { fail_send_ = std::move(e); }

 private:
  Account account_;
  std::vector<BuiltMail> sent_;
  std::optional<Error> fail_send_;
};

}  // namespace vexra::platform::mailbox
