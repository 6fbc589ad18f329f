// In-memory stand-ins for the Store and the Transport, for unit tests of the layers above.
// They keep the real contracts: snapshot ids stay valid, a vanished message is not_found,
// folder names are checked, mails are really built (so bad addresses fail alike).
#pragma once

#include <map>
#include <optional>

#include "platform/mailbox/store.h"
#include "platform/mailbox/transport.h"

namespace vexra::testing {

class FakeStore : public platform::mailbox::Store {
 public:
  struct Stored {
    platform::mailbox::MessageId id;
    std::string raw;
    platform::mailbox::Clock::time_point received;
  };

  // Without a password any logon is accepted.
  explicit FakeStore(std::string profile = "fake", std::optional<std::string> password = std::nullopt);

  // Test set-up: puts a raw mail into the Inbox and returns its id.
  platform::mailbox::MessageId deliver(std::string raw,
                                      platform::mailbox::Clock::time_point received = platform::mailbox::Clock::now());
  // What a folder holds ("INBOX" for the Inbox); empty for a folder that does not exist.
  const std::vector<Stored>& folder(const std::string& name) const;
  bool has_folder(const std::string& name) const;
  bool logged_on() const { return logged_on_; }
  // The next operation of this kind fails with `e` (once).
  void fail_next_fetch(Error e) { fail_fetch_ = std::move(e); }
  void fail_next_snapshot(Error e) { fail_snapshot_ = std::move(e); }

  Status logon(const std::string& password) override;
  void logoff() override;
  const std::string& profile_name() const override { return profile_; }
  Result<std::vector<platform::mailbox::MessageId>> inbox_snapshot() override;
  Result<platform::mailbox::Message> fetch(const platform::mailbox::MessageId& id) override;
  Status move_to_folder(const platform::mailbox::MessageId& id, std::string_view folder) override;
  Status remove(const platform::mailbox::MessageId& id) override;
  Status create_folder(std::string_view folder) override;
  Status append(std::string_view folder, std::string_view raw) override;

 private:
  Status require_logon() const;
  std::vector<Stored>::iterator find_in_inbox(const platform::mailbox::MessageId& id);
  static std::string key(std::string_view folder);

  std::string profile_;
  std::optional<std::string> password_;
  bool logged_on_ = false;
  int next_id_ = 1;
  std::map<std::string, std::vector<Stored>> folders_;
  std::optional<Error> fail_fetch_;
  std::optional<Error> fail_snapshot_;
};

class FakeTransport : public platform::mailbox::Transport {
 public:
  explicit FakeTransport(platform::mailbox::Account account = {});

  Status send(const platform::mailbox::OutgoingMessage& mail) override;

  // Every mail sent, as built for the wire.
  const std::vector<platform::mailbox::BuiltMail>& sent() const { return sent_; }
  // The next send fails with `e` (once).
  void fail_next_send(Error e) { fail_send_ = std::move(e); }

 private:
  platform::mailbox::Account account_;
  std::vector<platform::mailbox::BuiltMail> sent_;
  std::optional<Error> fail_send_;
};

}  // namespace vexra::testing
