/*
 * Turns an OutgoingMessage, filled through its chained setters, into the wire bytes and the
 * envelope of one mail. The setters only store values. build() checks each address through
 * checked(), sets the mailboxes, subject, date and Message-ID, and builds a text, html or
 * multipart/alternative body. When there are attachments it wraps that body in multipart/mixed,
 * then writes everything with GMime and passes the result through to_crlf. A once key is hashed
 * with libsodium and serves both as BuiltMail::once_key and as the Message-ID's local part.
 * build() is const, so it can run again; each run without a once key gets a fresh random
 * Message-ID and the current date.
 */
#include "platform/mailbox/outgoing.h"

#include <fcntl.h>
#include <sodium.h>

#include <algorithm>

#include "platform/mailbox/gmime_util.h"
#include "platform/mailbox/names.h"
#include "platform/text/charset.h"
#include "platform/text/escape.h"

namespace fs = std::filesystem;

namespace vexra::platform::mailbox {

namespace {

Result<Address> checked(const Address& a) {
  // A bad address ends build() with its error. The display name is only cleaned and can never
  // cause a failure.
  auto addr = normalise_address(a.address);
  if (!addr) return addr.error();
  return Address{clean_header_text(a.name), *addr};
}

void add_mailbox(GMimeMessage* msg, GMimeAddressType type, const Address& a) {
  // An empty name is passed as null, so no empty display name is given to GMime.
  g_mime_message_add_mailbox(msg, type, a.name.empty() ? nullptr : a.name.c_str(),
                             a.address.c_str());
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  // Lowercase hex, two characters per byte, so 16 bytes give 32 characters.
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

// A hash of `key` when the mail is to be sent once; otherwise empty.
std::string once_hash(const std::string& key) {
  if (key.empty()) return "";
  unsigned char h[16];
  // An unkeyed 16-byte BLAKE2b digest, so the same key gives the same 32 hex characters in every
  // run.
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
  return hex(h, sizeof h);
}

// Random, or the once-key's hash; at the sender's domain.
std::string new_message_id(const std::string& from, const std::string& once_hash) {
  // With a once hash the ID is the same for every send of that key. Otherwise it is 16 random
  // bytes.
  std::string id = once_hash;
  if (id.empty()) {
    unsigned char rnd[16];
    randombytes_buf(rnd, sizeof rnd);
    id = hex(rnd, sizeof rnd);
  }
  // The domain is taken after the last '@' of the sender. The .invalid domain is used when there
  // is no '@'.
  auto at = from.rfind('@');
  return id + "@" + (at == std::string::npos ? std::string("vexra.invalid") : from.substr(at + 1));
}

// The text as RFC 2047 encoded words (UTF-8, base64) of whole characters, one per folded line:
// unlike plain header text, encoded words keep blanks at the ends of the value.
std::string encoded_words(const std::string& text) {
  constexpr std::size_t kChunk = 42;  // 56 base64 characters: each folded line stays under 78
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // end moves back to a lead byte so no encoded word splits a UTF-8 sequence. The end > at + 1
    // condition keeps at least one byte per word, so the loop always advances. Example: 50 ASCII
    // bytes give words of 42 and 8 bytes, the second on a folded line.
    std::size_t end = std::min(text.size(), at + kChunk);
    while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(text.data() + at), end - at);
    // The first word follows the header colon after a blank. Each later word starts a folded line,
    // a newline then a blank.
    out += std::string(out.empty() ? " " : "\n ") + "=?UTF-8?B?" + b64 + "?=";
    g_free(b64);
    at = end;
  }
  return out + "\n";
}

// Sets the subject. GMime drops blanks at the ends of a header value, so a subject that has
// them goes out as encoded words.
void set_subject(GMimeMessage* msg, const std::string& subject) {
  // The normal setter runs first so that the Subject header exists. Only a subject with a blank at
  // either end then has its raw value replaced.
  g_mime_message_set_subject(msg, subject.c_str(), "utf-8");
  if (subject.empty() || (subject.front() != ' ' && subject.back() != ' ')) return;
  GMimeHeader* h = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(msg)), "Subject");
  if (h) g_mime_header_set_raw_value(h, encoded_words(subject).c_str());
}

GMimeObject* text_part(const char* subtype, const std::string& body) {
  GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
  g_mime_text_part_set_text(part, body.c_str());
  // GMime picks the encoding from the content under the 7-bit constraint, so 8-bit text is not
  // sent raw.
  g_mime_part_set_content_encoding(
      GMIME_PART(part),
      g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
  return GMIME_OBJECT(part);
}

}  // namespace

// No setter checks anything; all checking waits for build(). from replaces the sender, while to
// and cc append, so repeated calls add recipients.
OutgoingMessage& OutgoingMessage::from(std::string address, std::string name) {
  from_ = {std::move(name), std::move(address)};
  return *this;
}
OutgoingMessage& OutgoingMessage::to(std::string address, std::string name) {
  to_.push_back({std::move(name), std::move(address)});
  return *this;
}
OutgoingMessage& OutgoingMessage::cc(std::string address, std::string name) {
  cc_.push_back({std::move(name), std::move(address)});
  return *this;
}
OutgoingMessage& OutgoingMessage::subject(std::string text) {
  subject_ = std::move(text);
  return *this;
}
OutgoingMessage& OutgoingMessage::text(std::string body) {
  text_ = std::move(body);
  // The flag records that a text was set, even an empty one, so build() chooses the body by the
  // flags and not by the contents.
  has_text_ = true;
  return *this;
}
OutgoingMessage& OutgoingMessage::html(std::string body) {
  html_ = std::move(body);
  has_html_ = true;
  return *this;
}
OutgoingMessage& OutgoingMessage::attach_file(fs::path path, std::string name) {
  files_.push_back({std::move(path), std::move(name)});
  return *this;
}
OutgoingMessage& OutgoingMessage::attach_message(const Message& original) {
  messages_.push_back(original);
  return *this;
}

OutgoingMessage& OutgoingMessage::once(std::string key) {
  once_ = std::move(key);
  return *this;
}

Result<BuiltMail> OutgoingMessage::build() const {
  ensure_gmime();
  // A negative result means libsodium's random and hash functions cannot be used. A repeated call
  // is not a failure.
  if (sodium_init() < 0) return Error(Errc::internal, "libsodium cannot start");
  if (from_.address.empty()) return Error(Errc::invalid_argument, "the mail has no sender address");
  // Both checks run before any GMime object is made. A mail with only Cc recipients fails here.
  if (to_.empty()) return Error(Errc::invalid_argument, "the mail has no recipient");

  BuiltMail out;
  GPtr<GMimeMessage> msg(g_mime_message_new(TRUE));
  auto from = checked(from_);
  if (!from) return from.error();
  add_mailbox(msg.get(), GMIME_ADDRESS_TYPE_FROM, *from);
  out.from = from->address;
  using Slot = std::pair<const std::vector<Address>*, GMimeAddressType>;
  // To is walked before Cc, so recipients lists the To addresses first. addressees is set after
  // the To pass, so it counts only those. Example: two To and one Cc give three recipients and
  // addressees 2.
  for (auto [list, type] : {Slot{&to_, GMIME_ADDRESS_TYPE_TO}, Slot{&cc_, GMIME_ADDRESS_TYPE_CC}}) {
    for (const auto& a : *list) {
      auto r = checked(a);
      if (!r) return r.error();
      add_mailbox(msg.get(), type, *r);
      out.recipients.push_back(r->address);
    }
    if (type == GMIME_ADDRESS_TYPE_TO) out.addressees = out.recipients.size();
  }
  // As given, blanks at its ends included (the texts that name mails carry them); only what
  // could break the header goes.
  set_subject(msg.get(), text::clean_header_value(text::repair_utf8(subject_)));
  GDateTime* now = g_date_time_new_now_local();
  g_mime_message_set_date(msg.get(), now);
  g_date_time_unref(now);
  // An empty once_ gives an empty once_key, and then new_message_id falls back to random bytes.
  out.once_key = once_hash(once_);
  g_mime_message_set_message_id(msg.get(), new_message_id(out.from, out.once_key).c_str());

  GMimeObject* body = nullptr;  // owned reference
  // Text and html together become multipart/alternative with plain first. With only one of them,
  // that one is the body. With neither, an empty text/plain part goes out.
  if (has_text_ && has_html_) {
    GMimeMultipart* alt = g_mime_multipart_new_with_subtype("alternative");
    GPtr<GMimeObject> t(text_part("plain", text_)), h(text_part("html", html_));
    // The multipart holds its own reference to each part, so t and h can drop theirs when they go
    // out of scope.
    g_mime_multipart_add(alt, t.get());
    g_mime_multipart_add(alt, h.get());
    body = GMIME_OBJECT(alt);
  } else {
    body = has_html_ ? text_part("html", html_) : text_part("plain", text_);
  }
  GPtr<GMimeObject> top(body);

  // The body becomes the first part of multipart/mixed, followed by the files in call order and
  // then the attached messages.
  if (!files_.empty() || !messages_.empty()) {
    GPtr<GMimeObject> mixed(GMIME_OBJECT(g_mime_multipart_new_with_subtype("mixed")));
    g_mime_multipart_add(GMIME_MULTIPART(mixed.get()), top.get());
    for (const auto& f : files_) {
      std::error_code ec;
      // This only checks that the file exists now. The file is read when the mail is written
      // below, and a read failure there shows up as a negative written count.
      if (!fs::is_regular_file(f.path, ec)) {
        return Error(Errc::io, "cannot attach " + f.path.string() + ": no such file");
      }
      GError* err = nullptr;
      GPtr<GMimeStream> stream(g_mime_stream_fs_open(f.path.c_str(), O_RDONLY, 0, &err));
      if (!stream) {
        std::string why = err ? err->message : "cannot open";
        if (err) g_error_free(err);
        return Error(Errc::io, "cannot attach " + f.path.string() + ": " + why);
      }
      GPtr<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
      GPtr<GMimeDataWrapper> content(
          g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
      g_mime_part_set_content(part.get(), content.get());
      g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
      // The given name, or else the path's file name, is only cleaned for the header. It is not
      // reduced the way safe_file_name reduces a name, and GMime encodes a non-ASCII name (RFC
      // 2231, as the tests check).
      std::string name = clean_header_text(f.name.empty() ? f.path.filename().string() : f.name);
      g_mime_part_set_filename(part.get(), name.c_str());
      g_mime_multipart_add(GMIME_MULTIPART(mixed.get()), GMIME_OBJECT(part.get()));
    }
    for (const auto& m : messages_) {
      GPtr<GMimeMessagePart> part(g_mime_message_part_new_with_message("rfc822", m.gmime()));
      // An attached message is named from its subject turned into a file name plus ".eml".
      // Example: "Unknown thing" gives "Unknown thing.eml", and no subject gives "message.eml".
      std::string name = safe_file_name(m.subject().empty() ? "message" : m.subject()) + ".eml";
      g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
      g_mime_object_set_content_disposition_parameter(GMIME_OBJECT(part.get()), "filename",
                                                      name.c_str());
      g_mime_multipart_add(GMIME_MULTIPART(mixed.get()), GMIME_OBJECT(part.get()));
    }
    // The mixed part replaces top. The body stays alive through the multipart's own reference.
    top = std::move(mixed);
  }
  g_mime_message_set_mime_part(msg.get(), top.get());

  GMimeFormatOptions* opts = g_mime_format_options_clone(nullptr);
  // to_crlf still runs over the whole output below, so any bare LF that remains, such as one in
  // the raw Subject value from encoded_words, also becomes CRLF.
  g_mime_format_options_set_newline_format(opts, GMIME_NEWLINE_FORMAT_DOS);
  GPtr<GMimeStream> mem(g_mime_stream_mem_new());
  gint64 written = g_mime_object_write_to_stream(GMIME_OBJECT(msg.get()), opts, mem.get());
  g_mime_format_options_free(opts);
  if (written < 0) return Error(Errc::io, "cannot write the mail (an attachment could not be read)");
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  // The bytes belong to the memory stream, so they are copied into a new string before mem is
  // released.
  out.data = to_crlf({reinterpret_cast<const char*>(bytes->data), bytes->len});
  return out;
}

// Only an LF not already preceded by a CR gets one. Example: "a\nb\r\nc" becomes "a\r\nb\r\nc".
// The reserve allows one extra byte per 32 input bytes.
std::string to_crlf(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 32);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

}  // namespace vexra::platform::mailbox
