// The context the intake works in: mail and everything below it, and the intake's state.
#pragma once

#include "intake/intake_state.h"
#include "mail/server.h"

namespace vexra::intake {

struct Server : mail::Server {
  explicit Server(platform::Env& env) : core::Server(env), mail::Server(env) {}
  IntakeState intake;
};

}  // namespace vexra::intake
