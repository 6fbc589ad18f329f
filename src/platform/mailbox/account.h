// Mail accounts: what a profile name stands for. The settings module reads the
// `[account NAME]` sections of VEXRA.INI into Account values; this layer looks them up and
// opens their stores and transports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vexra::platform::mailbox {

// Largest mail a store hands on when the settings name no other size.
inline constexpr std::uint64_t kDefaultMaxMessageBytes = 100ull << 20;

struct Account {
  std::string name;           // the profile name that selects it
  std::string store_url;      // maildir:///path, imap://host[:port]/, imaps://host[:port]/
  std::string login;          // user name at the store and the transport; may be empty
  std::string transport_url;  // smtp://host[:port], smtps://host[:port], maildir:///path
  std::string from_address;
  std::string from_name;
  bool is_default = false;
  // A larger mail is refused by fetch (Errc::refused) and stays in the Inbox.
  std::uint64_t max_message_bytes = kDefaultMaxMessageBytes;
};

// The account a profile name names, compared without regard to case. An empty profile
// selects the default account. Errc::auth (a logon failure) when none fits; the message
// names the profile.
Result<Account> find_account(const std::vector<Account>& accounts, std::string_view profile);

}  // namespace vexra::platform::mailbox
