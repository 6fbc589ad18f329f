// The context the intake works in: mail and everything below it, and the intake's state.
#pragma once

#include "intake/intake_state.h"
#include "mail/server.h"

namespace vexra::intake {

struct Server : mail::Server {
  explicit Server(platform::ui::Host& host) : core::Server(host), mail::Server(host) {}
  IntakeState intake;
};

}  // namespace vexra::intake
