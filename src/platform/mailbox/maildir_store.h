// The embedded Maildir++ store: needs no server. The Inbox is root/cur and root/new;
// message ids are the files' unique names, so a message keeps its id when another
// program moves it from new/ to cur/ or changes its flags.
#pragma once

#include <filesystem>
#include <map>

#include "platform/mailbox/store.h"

namespace vexra::platform::mailbox {

class MaildirStore : public Store {
 public:
  MaildirStore(std::string profile, std::filesystem::path root);

  Status logon(const std::string& password) override;
  void logoff() override;
  const std::string& profile_name() const override { return profile_; }
  Result<std::vector<MessageId>> inbox_snapshot() override;
  Result<Message> fetch(const MessageId& id) override;
  // Reads the file where the snapshot saw it; current while that very file is still there.
  std::optional<DetachedFetch> detach_fetch(const MessageId& id) override;
  Status move_to_folder(const MessageId& id, std::string_view folder) override;
  Status remove(const MessageId& id) override;
  Status create_folder(std::string_view folder) override;
  Status append(std::string_view folder, std::string_view raw) override;

 private:
  // The message's current file in the Inbox; Errc::not_found when it has gone.
  Result<std::filesystem::path> locate(const MessageId& id);
  Status require_logon() const;

  std::string profile_;
  std::filesystem::path root_;
  bool logged_on_ = false;
  std::map<MessageId, std::filesystem::path> known_;  // last seen place of each id
};

}  // namespace vexra::platform::mailbox
