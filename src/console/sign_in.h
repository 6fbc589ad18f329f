// The manager sign-in of a manual start: the MANAGER user of the current data set must give
// its password before the console opens. The window itself is the caller's (the page); this
// decides what each answer of it means.
#pragma once

#include <string>
#include <vector>

namespace vexra::console {

struct Server;

// What the sign-in window shows.
struct SignInForm {
  std::string user = "MANAGER";  // fixed: cannot be changed or chosen
  std::vector<std::string> data_sets;
  std::string data_set;  // the list's text
};

// What the operator did.
struct SignInAttempt {
  enum class Kind { ok, cancel, pick } kind = Kind::cancel;
  std::string password;  // ok; never logged
  std::string data_set;  // ok: the list's text; pick: the name picked
};

class SignInWindow {
 public:
  virtual ~SignInWindow() = default;
  // Shows the window (again) and waits for the operator.
  virtual SignInAttempt wait(const SignInForm& form) = 0;
  // What came of the last attempt: refused (the window stays open, `message` says why) or
  // closed (`signed_in` whether the console opens).
  virtual void refused(const std::string& message) = 0;
  virtual void closed(bool signed_in, const std::string& message) = 0;
};

// The refusal of a wrong password.
inline constexpr const char* kInvalidPassword = "Invalid Password, try again!";

// fnManagerLogin: true when the operator may use manual mode. False after Cancel, after a
// data-set pick (run.blnDataSetChanged is then set and the start-up asks again), and for the
// right password of a MANAGER without the supervisor right. A MANAGER with no password, or
// none at all, is never signed in.
bool fnManagerLogin(Server& server, SignInWindow& window);

// Whether `password` is that of the MANAGER signed in by this run's fnManagerLogin (its row as
// loaded then), with the supervisor right: what a new page gives to take the console over once
// the page signed in has gone. False for a MANAGER without a password.
bool manager_password_again(const Server& server, const std::string& password);

}  // namespace vexra::console
