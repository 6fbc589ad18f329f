// A received mail, parsed: what the mailbox check and the intake read of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailbox/address.h"
#include "platform/result.h"

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimeStream GMimeStream;

namespace vexra::platform::mailbox {

using Clock = std::chrono::system_clock;

// The time `seconds` after 1970; nullopt beyond what Clock holds (about 292 years either side),
// as a mail's Date or a server's date may claim.
std::optional<Clock::time_point> from_unix_seconds(std::int64_t seconds);

// An id that a Store gives a message: an IMAP UID or a Maildir unique name.
using MessageId = std::string;

// Deepest nesting of MIME parts a mail may have; a deeper one is refused.
inline constexpr int kMaxMimeDepth = 40;

// One attachment: a MIME part with a file name or a disposition of "attachment", or an
// attached message (saved as .eml). Its content is decoded only when asked for.
class Attachment {
 public:
  // The long name as received (RFC 2231 and RFC 2047 decoded) without its control characters,
  // so that logs and list matching see the name the saved file gets; kept as data, never used
  // as a path as it stands.
  const std::string& name() const { return name_; }
  const std::string& content_type() const { return content_type_; }  // "type/subtype"
  bool is_message() const { return is_message_; }

  // The decoded content. Content that does not decode whole (a uuencoded body cut short or
  // with a line that does not fit its length byte) is an Errc::parse error, never content.
  Result<std::string> data() const;

  // Writes the decoded content into `folder` under safe_file_name(file_name), or of the
  // received name when file_name is empty; an existing file of that name is replaced (a
  // link in its place is replaced, not followed). Returns the path written. Content decoded
  // ahead (Message::stage_attachments) is moved there instead, the first time only.
  Result<std::filesystem::path> save(const std::filesystem::path& folder,
                                     std::string_view file_name = {}) const;

 private:
  friend class Message;
  Status write_to(GMimeStream* out) const;
  // Writes the decoded content into a new file at `path` (0600, never fsync'd).
  Status write_file(const std::filesystem::path& path) const;

  std::string name_;
  std::string content_type_;
  bool is_message_ = false;
  std::shared_ptr<GMimeObject> part_;
  mutable std::filesystem::path staged_;  // decoded ahead, until saved
};

class Message {
 public:
  // Parses a whole raw message (LF or CRLF). Errc::parse when the bytes hold no header;
  // Errc::refused when its MIME parts nest deeper than kMaxMimeDepth.
  static Result<Message> parse(std::string_view raw);
  // As parse, reading the file as it goes: the parts' contents stay in the file (kept open
  // while the message lives) and are decoded from it only when saved.
  static Result<Message> parse_file(const std::filesystem::path& path);
  // As parse_file, for a file already open; the message takes the descriptor over.
  static Result<Message> parse_fd(int fd);

  const MessageId& id() const { return id_; }
  void set_id(MessageId id) { id_ = std::move(id); }

  // Decoded subject (UTF-8); empty when absent.
  const std::string& subject() const { return subject_; }
  // The plain text body; for a mail with only an HTML body, that body as text; empty when
  // the mail has no text at all.
  const std::string& text() const { return text_; }
  // The HTML body as received, empty when there is none.
  const std::string& html() const { return html_; }
  // The sender (From, else Sender); name empty when the mail gives none. A From header that
  // names no address with a domain gives an empty address and its display text as the name.
  const Address& sender() const { return sender_; }
  const std::vector<Address>& to() const { return to_; }
  const std::vector<Address>& cc() const { return cc_; }
  const std::vector<Attachment>& attachments() const { return attachments_; }

  // When the store received it (IMAP INTERNALDATE, the Maildir file's delivery time); until a
  // store sets it, the Date header, else the epoch.
  Clock::time_point received() const { return received_; }
  void set_received(Clock::time_point t) { received_ = t; }

  // Decodes every attachment ahead into `folder` (made here, a file per position, names never
  // taken from the mail), so that save() only has to move it; may run on another thread than
  // the one that goes on to use the message. The folder is the message's from then on and is
  // removed with its last copy. An attachment that does not decode is left for save() to
  // report; an error means the folder could not be made (nothing staged).
  Status stage_attachments(const std::filesystem::path& folder);

  // The whole message as received.
  std::string raw() const;

  // The parsed GMime message (for building a forward that carries it).
  GMimeMessage* gmime() const { return mime_.get(); }

 private:
  static Result<Message> parse_stream(std::shared_ptr<GMimeStream> stream);
  Status collect(GMimeObject* obj, int depth);

  MessageId id_;
  std::string subject_, text_, html_;
  bool have_text_ = false, have_html_ = false;
  Address sender_;
  std::vector<Address> to_, cc_;
  std::vector<Attachment> attachments_;
  Clock::time_point received_{};
  std::shared_ptr<GMimeStream> stream_;
  std::shared_ptr<GMimeMessage> mime_;
  std::shared_ptr<const std::filesystem::path> staging_;  // removed with the last copy
};

}  // namespace vexra::platform::mailbox
