/*
 * Hands each session a thin view of FakeMail's one FakeStore and one FakeTransport, so what every
 * session does lands in shared fakes that a test can read afterwards. open_store ignores the
 * account, and open_transport records the account name and password in logons before returning its
 * view. Each StoreView forwards to the shared store, except that logon first consumes any failure
 * queued by fail_next_logon. Each TransportView passes mails through with_account_sender with its
 * session's account before the shared transport sees them.
 */
#include "testing/fake_mail.h"

namespace vexra::testing {

namespace mb = platform::mailbox;

namespace {

// What a session owns: views of the shared fakes.
class StoreView : public mb::Store {
 public:
  // Holds references only, so the FakeMail must outlive every view it hands out.
  StoreView(FakeStore& s, std::optional<Error>& fail_logon) : s_(s), fail_logon_(fail_logon) {}
  Status logon(const std::string& password) override {
    // The queued failure lives in FakeMail, so whichever view logs on next takes it, and the
    // store's own logon is then not called.
    if (fail_logon_) {
      Error e = std::move(*fail_logon_);
      fail_logon_.reset();
      return e;
    }
    return s_.logon(password);
  }
  void logoff() override { s_.logoff(); }
  const std::string& profile_name() const override { return s_.profile_name(); }
  Result<std::vector<mb::MessageId>> inbox_snapshot() override { return s_.inbox_snapshot(); }
  Result<mb::Message> fetch(const mb::MessageId& id) override { return s_.fetch(id); }
  Status move_to_folder(const mb::MessageId& id, std::string_view f) override { return s_.move_to_folder(id, f); }
  Status remove(const mb::MessageId& id) override { return s_.remove(id); }
  Status create_folder(std::string_view f) override { return s_.create_folder(f); }
  Status append(std::string_view f, std::string_view raw) override { return s_.append(f, raw); }

 private:
  FakeStore& s_;
  std::optional<Error>& fail_logon_;
};

class TransportView : public mb::Transport {
 public:
  TransportView(FakeTransport& t, mb::Account account) : t_(t), account_(std::move(account)) {}
  Status send(const mb::OutgoingMessage& mail) override { return t_.send(mb::with_account_sender(account_, mail)); }

 private:
  FakeTransport& t_;
  mb::Account account_;
};

}  // namespace

Result<std::unique_ptr<mb::Store>> FakeMail::open_store(const mb::Account&) {
  return std::unique_ptr<mb::Store>(std::make_unique<StoreView>(store, fail_logon_));
}

Result<std::unique_ptr<mb::Transport>> FakeMail::open_transport(const mb::Account& account,
                                                                const std::string& password) {
  logons.push_back({account.name, password});
  return std::unique_ptr<mb::Transport>(std::make_unique<TransportView>(transport, account));
}

}  // namespace vexra::testing
