// A mail to send, built up by the caller and turned into MIME on the wire (CRLF) by build().
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/mailbox/address.h"
#include "platform/mailbox/message.h"
#include "platform/result.h"

namespace vexra::platform::mailbox {

// The bytes and the envelope of one built mail.
struct BuiltMail {
  std::string from;                     // envelope sender (addr-spec)
  std::vector<std::string> recipients;  // envelope recipients: To then Cc, addr-specs
  std::size_t addressees = 0;           // how many of them, from the first, are To
  std::string data;                     // the message, CRLF line ends
  std::string once_key;                 // from OutgoingMessage::once(): hex, else empty
};

class OutgoingMessage {
 public:
  // Each address may carry one leading "SMTP:"; it is checked at build() to be exactly one
  // addr-spec. Names and the subject may hold anything: control characters are removed (line
  // breaks become blanks). Names are trimmed; the subject goes out as given.
  OutgoingMessage& from(std::string address, std::string name = {});
  OutgoingMessage& to(std::string address, std::string name = {});
  OutgoingMessage& cc(std::string address, std::string name = {});
  OutgoingMessage& subject(std::string text);
  OutgoingMessage& text(std::string body);
  OutgoingMessage& html(std::string body);
  // A file attached by path, under its own file name or `name`.
  OutgoingMessage& attach_file(std::filesystem::path path, std::string name = {});
  // A received message attached whole (message/rfc822), so nothing of it is lost.
  OutgoingMessage& attach_message(const Message& original);
  // Marks a mail that a cut-short run may send again: `key` names it the same every time, its
  // Message-ID is made from the key (a receiver can drop a repeat) and an outbox folder keeps
  // one copy.
  OutgoingMessage& once(std::string key);

  bool has_from() const { return !from_.address.empty(); }
  const std::string& subject_text() const { return subject_; }

  // Errc::invalid_argument for a bad or missing address (no To), Errc::io for an attachment
  // that cannot be read.
  Result<BuiltMail> build() const;

 private:
  struct FileAttachment {
    std::filesystem::path path;
    std::string name;
  };
  Address from_;
  std::vector<Address> to_, cc_;
  std::string subject_, text_, html_, once_;
  bool has_text_ = false, has_html_ = false;
  std::vector<FileAttachment> files_;
  std::vector<Message> messages_;
};

// LF line ends turned into CRLF; CRLF already present is kept.
std::string to_crlf(std::string_view s);

}  // namespace vexra::platform::mailbox
