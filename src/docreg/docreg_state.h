// Document register state held for the run (current user, server settings, ...).
#pragma once

namespace vexra::docreg {

struct DocRegState {};

}  // namespace vexra::docreg
