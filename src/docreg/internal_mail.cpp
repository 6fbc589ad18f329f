#include "docreg/internal_mail.h"

#include <ctime>

#include "docreg/server.h"
#include "core/table_access.h"
#include "core/text_routines.h"
#include "platform/db/sql.h"

namespace vexra::docreg {

namespace db = platform::db;

namespace {

db::DateTime local_datetime(std::chrono::system_clock::time_point tp) {
  std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The first `n` characters (code points) of a UTF-8 text.
std::string first_chars(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == n) break;
  }
  return s.substr(0, i);
}

std::string stored_subject(const std::string& subject) {
  return core::CharCount(subject) <= 30 ? core::Trim(subject) : first_chars(subject, 30);
}

}  // namespace

Result<bool> PostInternalMail(Server& server, const InternalMessage& msg) {
  if (msg.to == "[REMOTE]") return false;
  auto t = core::OpenDBTable(server, "MAILTBL", "KRVDB");
  if (!t) return t.error();
  std::string cols, marks;
  for (const char* c : {"ID", "TO", "cc", "From", "urgency", "TimeSent", "Subject", "Message", "Attachment",
                        "Read", "Sent"}) {
    cols += (cols.empty() ? "" : ", ") + db::quote_ident(c);
    marks += marks.empty() ? "?" : ", ?";
  }
  auto n = t->conn().execute("INSERT INTO " + t->quoted() + " (" + cols + ") VALUES (" + marks + ")",
                             {msg.id, msg.to, msg.cc, msg.from, msg.urgency, local_datetime(msg.time_sent),
                              stored_subject(msg.subject), core::Trim(msg.message), msg.attachment, msg.read,
                              true});
  if (!n) {
    if (n.error().code == Errc::duplicate) {
      return Error(Errc::duplicate, "Internal message " + msg.id + " already exists; it was not overwritten");
    }
    return n.error();
  }
  return true;
}

}  // namespace vexra::docreg
