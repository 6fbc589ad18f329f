// A local outbox for the demo and tests: every mail sent is delivered as one file into a
// Maildir's new/; a mail marked to be sent once is kept once however often it is sent.
#pragma once

#include <filesystem>

#include "platform/mailbox/transport.h"

namespace vexra::platform::mailbox {

class MaildirTransport : public Transport {
 public:
  MaildirTransport(Account account, std::filesystem::path root);
  Status send(const OutgoingMessage& mail) override;

 private:
  Account account_;
  std::filesystem::path root_;
};

}  // namespace vexra::platform::mailbox
