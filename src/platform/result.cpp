/*
 * Gives each Errc a readable name, and sorts errors into faults of the machine and faults of the
 * input being handled.
 */
#include "platform/result.h"

namespace vexra {

// The switch has no default case; only a value outside the listed enumerators reaches "unknown".
const char* errc_name(Errc c) {
  switch (c) {
    case Errc::ok: return "ok";
    case Errc::invalid_argument: return "invalid argument";
    case Errc::not_found: return "not found";
    case Errc::io: return "i/o error";
    case Errc::no_space: return "no space left";
    case Errc::unwritable: return "not writable";
    case Errc::rejected: return "rejected";
    case Errc::parse: return "parse error";
    case Errc::refused: return "refused";
    case Errc::timeout: return "timed out";
    case Errc::missing_table: return "missing table";
    case Errc::missing_column: return "missing column";
    case Errc::value_too_long: return "value too long";
    case Errc::duplicate: return "duplicate";
    case Errc::connection_lost: return "connection lost";
    case Errc::database: return "database error";
    case Errc::mail: return "mail error";
    case Errc::auth: return "authentication failed";
    case Errc::busy: return "busy";
    case Errc::unsupported: return "unsupported";
    case Errc::internal: return "internal error";
  }
  return "unknown";
}

// Exactly four codes count as machine faults; every other code, including timeout and io, returns
// false.
bool passing_fault(const Error& e) {
  switch (e.code) {
    case Errc::no_space:
    case Errc::unwritable:
    case Errc::busy:
    case Errc::connection_lost: return true;
    default: return false;
  }
}

}  // namespace vexra
