// A mail Connector for tests: every account reads one FakeStore and sends through one
// FakeTransport, so that a test can look at them after the code under test has logged off.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/mailbox/connector.h"
#include "testing/fake_mailbox.h"

namespace vexra::testing {

class FakeMail : public platform::mailbox::Connector {
 public:
  struct Logon {
    std::string account, password;
  };

  Result<std::unique_ptr<platform::mailbox::Store>> open_store(const platform::mailbox::Account& account) override;
  // Records a logon: every session opens its transport first.
  Result<std::unique_ptr<platform::mailbox::Transport>> open_transport(const platform::mailbox::Account& account,
                                                                       const std::string& password) override;

  // The next logon to a store is refused with `e` (once).
  void fail_next_logon(Error e) { fail_logon_ = std::move(e); }

  FakeStore store{"Fake"};  // takes any password
  FakeTransport transport;  // a mail without a From gets its session's account as sender
  std::vector<Logon> logons;

 private:
  std::optional<Error> fail_logon_;
};

}  // namespace vexra::testing
