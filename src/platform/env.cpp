#include "platform/env.h"

namespace vexra::platform {

Env::~Env() = default;

}  // namespace vexra::platform
