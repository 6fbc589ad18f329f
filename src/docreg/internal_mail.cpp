/*
 * Posts an internal message as one new MAILTBL row in KRVDB. The column list and the placeholder
 * list are built in the same loop, and the values must follow that order. The subject is stored
 * trimmed when it is 30 characters or fewer and cut to its first 30 characters otherwise. The
 * message is stored trimmed, the send time as local date-time text, and Sent is always true. A
 * duplicate id comes back as an error that names the id.
 */
#include "docreg/internal_mail.h"

#include "core/table_access.h"
#include "core/text_routines.h"
#include "core/time_text.h"
#include "platform/db/sql.h"
#include "platform/text/case.h"

namespace vexra::docreg {

using platform::text::trim_blanks;

namespace db = platform::db;

namespace {

// The first `n` characters (code points) of a UTF-8 text.
std::string first_chars(const std::string& s, std::size_t n) {
  // Counts bytes that are not UTF-8 continuation bytes and stops at the lead byte of character
  // n+1. For n=2 on "aéb" it returns "aé".
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == n) break;
  }
  return s.substr(0, i);
}

std::string stored_subject(const std::string& subject) {
  // A long subject is cut, not trimmed, so leading blanks stay in it.
  return core::CharCount(subject) <= 30 ? std::string(trim_blanks(subject)) : first_chars(subject, 30);
}

}  // namespace

Result<bool> PostInternalMail(const core::DbContext& dbs, const InternalMessage& msg) {
  // Exact match only: no trimming and no case folding.
  if (msg.to == "[REMOTE]") return false;
  auto t = core::OpenDBTable(dbs, "MAILTBL", "KRVDB");
  if (!t) return t.error();
  std::string cols, marks;
  for (const char* c : {"ID", "TO", "cc", "From", "urgency", "TimeSent", "Subject", "Message", "Attachment",
                        "Read", "Sent"}) {
    cols += (cols.empty() ? "" : ", ") + db::quote_ident(c);
    marks += marks.empty() ? "?" : ", ?";
  }
  auto n = t->conn().execute("INSERT INTO " + t->quoted() + " (" + cols + ") VALUES (" + marks + ")",
                             {msg.id, msg.to, msg.cc, msg.from, msg.urgency, core::local_datetime(msg.time_sent),
                              stored_subject(msg.subject), trim_blanks(msg.message), msg.attachment, msg.read,
                              true});
  if (!n) {
    // Only the duplicate code gets its own message; other errors pass through unchanged.
    if (n.error().code == Errc::duplicate) {
      return Error(Errc::duplicate, "Internal message " + msg.id + " already exists; it was not overwritten");
    }
    return n.error();
  }
  return true;
}

}  // namespace vexra::docreg
