/*
 * The default gateway() ignores its settings and reports Errc::not_found for any Env that does not
 * override it.
 */
#include "platform/env.h"

namespace vexra::platform {

Env::~Env() = default;

Result<gateway::Client*> Env::gateway(const gateway::Settings&) {
  return Error(Errc::not_found, "this environment has no back-office gateway");
}

}  // namespace vexra::platform
