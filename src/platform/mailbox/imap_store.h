// The IMAP store over libcurl (imap:// with STARTTLS, imaps://). Message ids are UIDs of the
// Inbox; every change names its message by UID, so a walk is never shifted by another.
#pragma once

#include <memory>
#include <set>

#include "platform/mailbox/curl_session.h"
#include "platform/mailbox/store.h"
#include "platform/mailbox/url.h"

namespace vexra::platform::mailbox {

class ImapStore : public Store {
 public:
  ImapStore(std::string profile, MailUrl url, std::string login);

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
  Result<CurlSession*> session();
  std::string inbox_url() const;
  std::string folder_url(std::string_view folder) const;
  // Runs a UID command on the selected Inbox.
  Result<std::string> inbox_command(const std::string& cmd, const std::string& what);
  // Errc::not_found unless the Inbox still holds the UID.
  Status require_message(const MessageId& id);

  std::string profile_;
  MailUrl url_;
  std::string login_;
  std::unique_ptr<CurlSession> session_;
  bool can_move_ = false;
  bool uidplus_ = false;
  std::set<std::string> folders_known_;
};

// What the IMAP responses hold, for the store and its tests.
// UIDs listed by "* SEARCH" lines.
std::vector<std::string> parse_search_uids(std::string_view response);
// INTERNALDATE of the FETCH response for `uid`; nullopt when the response has none.
std::optional<Clock::time_point> parse_internaldate(std::string_view response, std::string_view uid);
// The RFC822.SIZE of a FETCH response, when it gives one.
std::optional<std::uint64_t> parse_fetch_size(std::string_view response);
// A folder name as an IMAP quoted string (in modified UTF-7).
std::string imap_quoted_folder(std::string_view folder);

}  // namespace vexra::platform::mailbox
