// The context the mail code works in: the register and the server database below it, and
// the mail state.
#pragma once

#include "docreg/server.h"
#include "mail/mail_state.h"
#include "store/server.h"

namespace vexra::mail {

struct Server : docreg::Server, store::Server {
  explicit Server(platform::Env& env) : core::Server(env), docreg::Server(env), store::Server(env) {}
  MailState mail;
};

}  // namespace vexra::mail
