/*
 * Parses a raw mail through GMime into a Message holding the subject, sender, To and Cc lists,
 * date, the first plain and first HTML body, and Attachments that share a handle on their MIME
 * part. parse, parse_file and parse_fd each build a GMime stream and pass it to parse_stream.
 * parse_stream has the parser keep that stream, so parts stay windows onto it, and walks the part
 * tree with collect under a depth cap. Attachment content is decoded only when asked for: write_to
 * decodes into any GMime stream, and data, write_file and save build on it. stage_attachments
 * decodes ahead into numbered files that save later renames into place.
 */
#include "platform/mailbox/message.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/mailbox/gmime_util.h"
#include "platform/mailbox/html_text.h"
#include "platform/mailbox/names.h"
#include "platform/mailbox/uudecode.h"
#include "platform/text/case.h"
#include "platform/write_error.h"

namespace fs = std::filesystem;

namespace vexra::platform::mailbox {

namespace {

// A null pointer gives an empty string; anything else passes through valid_utf8, so header text
// GMime could not convert still comes out as UTF-8.
std::string utf8_or_repaired(const char* s) { return s ? valid_utf8(s) : std::string(); }

// Groups are skipped, and only the first plain mailbox counts. An absent list, or one holding only
// groups, gives an empty Address, which parse_stream then treats as having no domain.
Address first_mailbox(InternetAddressList* list) {
  if (!list) return {};
  int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
      return {utf8_or_repaired(internet_address_get_name(a)),
              utf8_or_repaired(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)))};
    }
  }
  return {};
}

// The display text of a From header that names no readable mailbox ("Jo Bloggs <>", a bare
// name): the words before any "<", unquoted, so that the sender still has a name.
std::string display_text(GMimeMessage* msg) {
  // The raw header is read because the parsed address list gave no mailbox with a domain. Only
  // parse_stream's fallback path calls this.
  const char* raw = g_mime_object_get_header(GMIME_OBJECT(msg), "From");
  if (!raw) return {};
  // RFC 2047 encoded words are decoded first; when decoding gives nothing, the raw bytes are used
  // as they stand.
  char* decoded = g_mime_utils_header_decode_text(nullptr, raw);
  std::string text = utf8_or_repaired(decoded ? decoded : raw);
  g_free(decoded);
  // With no "<", find returns npos and substr(0, npos) keeps the whole text.
  text = text.substr(0, text.find('<'));
  std::string name;
  for (char c : text) {
    // Quotes, tabs and line breaks are dropped, so "\"A, B\"" becomes A, B.
    if (c != '"' && c != '\r' && c != '\n' && c != '\t') name += c;
  }
  // Only spaces are trimmed, at both ends. For " A B ", b is 1 and the last non-space is 3, so
  // substr(1, 3) gives "A B". Text that is all spaces gives an empty name.
  const auto b = name.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return name.substr(b, name.find_last_not_of(' ') - b + 1);
}

// Appends every mailbox in order. A group is flattened into the same vector by recursing into its
// members.
void add_mailboxes(InternetAddressList* list, std::vector<Address>& out) {
  if (!list) return;
  int n = internet_address_list_length(list);
  for (int i = 0; i < n; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
      out.push_back({utf8_or_repaired(internet_address_get_name(a)),
                     utf8_or_repaired(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)))});
    } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
      add_mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out);
    }
  }
}

// Returns lower-cased "type/subtype". A missing half falls back on its own, so a type of "text"
// with no subtype gives "text/octet-stream".
std::string type_of(GMimeObject* obj) {
  GMimeContentType* ct = g_mime_object_get_content_type(obj);
  if (!ct) return "application/octet-stream";
  const char* t = g_mime_content_type_get_media_type(ct);
  const char* s = g_mime_content_type_get_media_subtype(ct);
  return text::ascii_lower(std::string(t ? t : "application") + "/" + (s ? s : "octet-stream"));
}

// Compared case-insensitively; a part with no disposition is not an attachment.
bool disposition_is_attachment(GMimeObject* obj) {
  const char* d = g_mime_object_get_disposition(obj);
  return d && g_ascii_strcasecmp(d, GMIME_DISPOSITION_ATTACHMENT) == 0;
}

// Content of a text part as UTF-8 (charset converted by GMime, repaired when it lies).
std::string text_of(GMimePart* part) {
  // A part GMime did not build as a text part gives an empty body.
  if (!GMIME_IS_TEXT_PART(part)) return {};
  return valid_utf8(take_gstring(g_mime_text_part_get_text(GMIME_TEXT_PART(part))));
}

// GMime's own uudecoding stops at the first line that lost its trailing blanks and says
// nothing: the encoded lines are decoded here instead, one at a time.
Status write_uudecoded(GMimeDataWrapper* content, GMimeStream* out, const std::string& name) {
  // The stream is reset first, so a second decode of the same part (data() after save()) starts
  // from the beginning of the content.
  GMimeStream* in = g_mime_data_wrapper_get_stream(content);
  if (!in || g_mime_stream_reset(in) < 0) return Error(Errc::io, "cannot read the attachment \"" + name + "\"");
  UuDecoder decoder;
  std::string line, decoded;
  // The read buffer's size is also the threshold for flushing decoded bytes, so decoded output
  // held in memory stays near one buffer's worth.
  char buffer[65536];
  // flush writes the decoded bytes gathered so far, then empties them; nothing is written when
  // none are waiting.
  const auto flush = [&]() -> Status {
    if (!decoded.empty() && g_mime_stream_write(out, decoded.data(), decoded.size()) < 0) {
      return Error(Errc::io, "cannot write the attachment \"" + name + "\"");
    }
    decoded.clear();
    return ok_status();
  };
  // take hands one line, without its newline, to the decoder. Any decoder complaint becomes
  // Errc::parse with the attachment's name.
  const auto take = [&](std::string_view text) -> Status {
    if (auto st = decoder.line(text, decoded); !st.ok()) {
      return Error(Errc::parse, "the attachment \"" + name + "\" does not decode whole: " + st.error().message);
    }
    return decoded.size() >= sizeof buffer ? flush() : ok_status();
  };
  // A file stream answers a read at its end with -1, not 0: the end is asked for first.
  while (!g_mime_stream_eos(in)) {
    const gssize n = g_mime_stream_read(in, buffer, sizeof buffer);
    if (n < 0) return Error(Errc::io, "cannot read the attachment \"" + name + "\"");
    // A read of zero bytes ends the loop the same way the end of the stream does.
    if (n == 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    // Each complete line is joined to the partial line carried over from the previous read, so a
    // line split across two reads is decoded whole.
    for (auto nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
      line.append(chunk.substr(0, nl));
      VEXRA_TRY(take(line));
      line.clear();
      chunk.remove_prefix(nl + 1);
    }
    // The text after the last newline waits for the next read.
    line.append(chunk);
  }
  // A last line with no newline is still decoded.
  if (!line.empty()) VEXRA_TRY(take(line));
  VEXRA_TRY(flush());
  // finish reports input that stopped before its end, such as a body with no closing line.
  if (auto st = decoder.finish(); !st.ok()) {
    return Error(Errc::parse, "the attachment \"" + name + "\" does not decode whole: " + st.error().message);
  }
  return ok_status();
}

}  // namespace

// The range is checked in whole seconds against what Clock::duration can hold, so the final cast
// cannot overflow. Out-of-range seconds give nullopt, and parse_stream then leaves received_ at
// the epoch.
std::optional<Clock::time_point> from_unix_seconds(std::int64_t seconds) {
  using std::chrono::duration_cast;
  constexpr auto kMax = duration_cast<std::chrono::seconds>(Clock::duration::max()).count();
  constexpr auto kMin = duration_cast<std::chrono::seconds>(Clock::duration::min()).count();
  if (seconds > kMax || seconds < kMin) return std::nullopt;
  return Clock::time_point(duration_cast<Clock::duration>(std::chrono::seconds(seconds)));
}

// An attached message is written back out as a whole mail. A part's content is decoded by its
// transfer encoding, with uuencode taken by write_uudecoded. A part without content writes nothing
// and still succeeds. Other objects write nothing. The output is flushed in every case that
// reaches the end.
Status Attachment::write_to(GMimeStream* out) const {
  GMimeObject* obj = part_.get();
  if (GMIME_IS_MESSAGE_PART(obj)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
    if (!inner) return Error(Errc::parse, "the attached message \"" + name_ + "\" is empty");
    if (g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out) < 0) {
      return Error(Errc::io, "cannot write the attached message \"" + name_ + "\"");
    }
  } else if (GMIME_IS_PART(obj)) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(obj));
    if (content && g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_UUENCODE) {
      VEXRA_TRY(write_uudecoded(content, out, name_));
    } else if (content && g_mime_data_wrapper_write_to_stream(content, out) < 0) {
      return Error(Errc::io, "cannot decode the attachment \"" + name_ + "\"");
    }
  }
  if (g_mime_stream_flush(out) < 0) {
    return Error(Errc::io, "cannot write the attachment \"" + name_ + "\"");
  }
  return ok_status();
}

Result<std::string> Attachment::data() const {
  // Decodes into a memory stream, then copies its bytes out; on an error from write_to no partial
  // content is returned.
  GPtr<GMimeStream> mem(g_mime_stream_mem_new());
  VEXRA_TRY(write_to(mem.get()));
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

Status Attachment::write_file(const fs::path& path) const {
  // O_EXCL requires that the path not exist yet, so a link standing at the path is never written
  // through.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error(Errc::io, "cannot write " + path.string() + ": " + std::strerror(errno));
  // A pipe stream writes with plain write(): a file stream's flush would fsync a file that
  // is only a working copy.
  GPtr<GMimeStream> out(g_mime_stream_pipe_new(fd));  // owns fd from here
  // The stream owns fd, so the descriptor is closed when out goes at return.
  return write_to(out.get());
}

Result<fs::path> Attachment::save(const fs::path& folder, std::string_view file_name) const {
  // safe_file_name reduces the name to a single file name, so the target stays inside folder.
  fs::path target = folder / safe_file_name(file_name.empty() ? std::string_view(name_) : file_name);
  // staged_ is cleared before the rename is tried, so only the first save can move the staged
  // file; later saves decode from the part again.
  if (!staged_.empty()) {
    const fs::path staged = std::exchange(staged_, fs::path());
    // rename replaces whatever sits at target, a symlink included, rather than writing through it.
    if (std::rename(staged.c_str(), target.c_str()) == 0) return target;
    // On another file system, or gone: decoded here as ever.
  }
  // Decoding goes into a unique temporary file in the same folder, and only a rename gives it the
  // target name. A failed decode therefore never leaves a partial document under that name.
  std::string tmpl = (folder / ".vexra-save-XXXXXX").string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return write_error("cannot write into " + folder.string(), folder, errno);
  // errno is captured inside the lambda, before the stream's destructor closes fd and may change
  // errno.
  int write_errno = 0;
  Status written = [&]() -> Status {
    GPtr<GMimeStream> out(g_mime_stream_pipe_new(fd));  // owns fd from here
    Status st = write_to(out.get());
    if (!st.ok()) write_errno = errno;  // before the stream's close
    return st;
  }();
  // Only io errors are re-worded by write_error; a parse error keeps its own message.
  if (!written.ok() && written.error().code == Errc::io) {
    // A full or unwritable folder is said as such; the stream's own words otherwise.
    if (Error e = write_error(written.error().message, folder, write_errno); e.code != Errc::io) written = e;
  }
  // Reached only after a full decode; a failed rename's errno goes to write_error.
  if (written.ok() && std::rename(tmpl.c_str(), target.c_str()) != 0) {
    written = write_error("cannot save the attachment as " + target.string(), folder, errno);
  }
  // The temporary file is unlinked on every failure, so nothing stays behind in folder.
  if (!written.ok()) {
    ::unlink(tmpl.c_str());
    return written.error();
  }
  return target;
}

// create_directories returns false without an error when the folder already exists; only a real
// error stops staging.
Status Message::stage_attachments(const fs::path& folder) {
  std::error_code ec;
  if (!fs::create_directories(folder, ec) && ec) {
    return Error(Errc::io, "cannot make " + folder.string() + ": " + ec.message());
  }
  // The deleter removes the folder and all it holds when the last Message copy sharing staging_ is
  // destroyed. It is set before any file is written, so files staged here are always covered.
  staging_ = std::shared_ptr<const fs::path>(new fs::path(folder), [](const fs::path* p) {
    std::error_code ignored;
    fs::remove_all(*p, ignored);
    delete p;
  });
  for (std::size_t i = 0; i < attachments_.size(); ++i) {
    Attachment& a = attachments_[i];
    // Files are named by position, 1, 2 and so on, never after the mail's own names.
    const fs::path file = folder / std::to_string(i + 1);
    // On failure the partly written file is removed and staged_ stays empty, so save() decodes
    // again and reports the error itself.
    if (a.write_file(file).ok()) {
      a.staged_ = file;
    } else {
      ::unlink(file.c_str());  // save() decodes it again and says why
    }
  }
  // Failures of single attachments do not fail the call.
  return ok_status();
}

Result<Message> Message::parse(std::string_view raw) {
  ensure_gmime();
  // The stream is shared with GObjectUnref as its deleter, so every copy of the Message keeps it
  // alive.
  return parse_stream(std::shared_ptr<GMimeStream>(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()),
                                                   GObjectUnref()));
}

Result<Message> Message::parse_file(const fs::path& path) {
  ensure_gmime();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOENT maps to Errc::not_found; any other open failure maps to Errc::io.
  if (fd < 0) return Error(errno == ENOENT ? Errc::not_found : Errc::io, "cannot open " + path.string() + ": " + std::strerror(errno));
  return parse_fd(fd);
}

Result<Message> Message::parse_fd(int fd) {
  ensure_gmime();
  // A stream over a descriptor starts where the descriptor stands.
  if (::lseek(fd, 0, SEEK_SET) < 0) {
    // errno is saved before close, which may overwrite it. The descriptor is closed here because
    // the message takes it over even when reading fails.
    const int e = errno;
    ::close(fd);
    return Error(Errc::io, std::string("cannot read a message back: ") + std::strerror(e));
  }
  // The parser keeps each part as a window onto this stream, so no content is copied.
  return parse_stream(std::shared_ptr<GMimeStream>(g_mime_stream_fs_new(fd), GObjectUnref()));
}

Result<Message> Message::parse_stream(std::shared_ptr<GMimeStream> stream) {
  Message m;
  m.stream_ = std::move(stream);
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(m.stream_.get()));
  // Persisting makes parts refer to ranges of the stream instead of copying them, which is why
  // stream_ is kept in the Message.
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  GMimeMessage* msg = g_mime_parser_construct_message(parser.get(), nullptr);
  // Empty, header-less or binary input fails here or at the header count below, always with
  // Errc::parse.
  if (!msg) return Error(Errc::parse, "malformed mail: no message could be read from it");
  m.mime_ = std::shared_ptr<GMimeMessage>(msg, GObjectUnref());
  // The parser can still build a message from input without header lines; a count of zero is
  // treated as malformed.
  if (g_mime_header_list_get_count(g_mime_object_get_header_list(GMIME_OBJECT(msg))) == 0) {
    return Error(Errc::parse, "malformed mail: it has no header lines");
  }

  m.subject_ = utf8_or_repaired(g_mime_message_get_subject(msg));
  // An address is one with a domain ("Jo Bloggs" alone is read as a local part). A Sender
  // header stands in only with an address; otherwise the From header's name is kept.
  const auto has_domain = [](const Address& a) { return a.address.find('@') != std::string::npos; };
  m.sender_ = first_mailbox(g_mime_message_get_from(msg));
  if (!has_domain(m.sender_)) {
    Address sender = first_mailbox(g_mime_message_get_sender(msg));
    if (has_domain(sender)) {
      m.sender_ = sender;
    } else {
      // A bare local part with no "@" is not kept as an address.
      m.sender_.address.clear();
      if (m.sender_.name.empty()) m.sender_.name = display_text(msg);
    }
  }
  add_mailboxes(g_mime_message_get_to(msg), m.to_);
  add_mailboxes(g_mime_message_get_cc(msg), m.cc_);
  // A missing or unparsable Date leaves received_ at the epoch.
  if (GDateTime* date = g_mime_message_get_date(msg)) {
    if (auto t = from_unix_seconds(g_date_time_to_unix(date))) m.received_ = *t;
  }
  // An error from collect, such as nesting that is too deep, fails the whole parse.
  if (GMimeObject* body = g_mime_message_get_mime_part(msg)) VEXRA_TRY(m.collect(body, 0));
  // The HTML is turned into text only when no plain part was found or the plain one was empty.
  if (m.text_.empty() && !m.html_.empty()) m.text_ = html_to_text(m.html_);
  return m;
}

// The top body is at depth 0 and each multipart adds one. With the limit at 40, forty nested
// multiparts put the leaf at depth 40, which is accepted; forty-one put it at 41, which is
// refused.
Status Message::collect(GMimeObject* obj, int depth) {
  // Deeper nesting is not real mail: refused, rather than read in part.
  if (depth > kMaxMimeDepth) {
    return Error(Errc::refused, "malformed mail: its MIME parts nest deeper than " + std::to_string(kMaxMimeDepth) +
                                    " levels");
  }
  if (GMIME_IS_MULTIPART(obj)) {
    GMimeMultipart* mp = GMIME_MULTIPART(obj);
    int n = g_mime_multipart_get_count(mp);
    // The first error from a child stops the walk and is returned as it stands.
    for (int i = 0; i < n; ++i) VEXRA_TRY(collect(g_mime_multipart_get_part(mp, i), depth + 1));
    return ok_status();
  }
  if (GMIME_IS_MESSAGE_PART(obj)) {
    // An attached message is named by its filename parameter, else its content type's name
    // parameter, else the inner subject, else "message".
    Attachment a;
    a.is_message_ = true;
    a.content_type_ = type_of(obj);
    a.part_ = share_gobject(obj);
    const char* fname = g_mime_object_get_content_disposition_parameter(obj, "filename");
    if (!fname) fname = g_mime_object_get_content_type_parameter(obj, "name");
    std::string name = fname ? attachment_name(fname) : std::string();
    if (name.empty()) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
      const char* subject = inner ? g_mime_message_get_subject(inner) : nullptr;
      name = subject ? attachment_name(subject) : "";
      if (name.empty()) name = "message";
    }
    // ".eml" is appended unless the name already ends in it, ignoring case. "a.EML" stays as it
    // is; "notes.txt" becomes "notes.txt.eml"; "mail" becomes "mail.eml".
    auto dot = name.rfind('.');
    if (dot == std::string::npos || g_ascii_strcasecmp(name.c_str() + dot, ".eml") != 0) {
      name += ".eml";
    }
    a.name_ = std::move(name);
    attachments_.push_back(std::move(a));
    return ok_status();
  }
  // An object that is neither multipart, message part nor part is skipped.
  if (!GMIME_IS_PART(obj)) return ok_status();
  GMimePart* part = GMIME_PART(obj);
  std::string type = type_of(obj);
  const char* fname = g_mime_part_get_filename(part);
  // An empty filename counts as no name.
  bool named = fname && *fname;
  if (!named && !disposition_is_attachment(obj)) {
    // Body parts: the first plain and the first HTML one count; other inline parts
    // without a name (images of an HTML mail) are not attachments.
    if (type == "text/plain" && !have_text_) {
      text_ = text_of(part);
      have_text_ = true;
    } else if (type == "text/html" && !have_html_) {
      html_ = text_of(part);
      have_html_ = true;
    }
    return ok_status();
  }
  Attachment a;
  a.content_type_ = type;
  a.part_ = share_gobject(obj);
  a.name_ = named ? attachment_name(fname) : std::string();
  // The number counts the attachments collected so far, message attachments included, so a
  // nameless third attachment becomes "attachment3". A name that attachment_name reduced to
  // nothing also falls back to this.
  if (a.name_.empty()) a.name_ = "attachment" + std::to_string(attachments_.size() + 1);
  attachments_.push_back(std::move(a));
  return ok_status();
}

std::string Message::raw() const {
  if (!stream_) return {};
  // A substream from offset 0 with no end set spans the whole stream. It is copied into memory,
  // and a copy failure gives an empty string, the same as having no stream.
  GPtr<GMimeStream> whole(g_mime_stream_substream(stream_.get(), 0, -1));
  GPtr<GMimeStream> copy(g_mime_stream_mem_new());
  if (g_mime_stream_write_to_stream(whole.get(), copy.get()) < 0) return {};
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(copy.get()));
  return {reinterpret_cast<const char*>(bytes->data), bytes->len};
}

}  // namespace vexra::platform::mailbox
