// Submission intake state held for the run.
#pragma once

namespace vexra::intake {

struct IntakeState {};

}  // namespace vexra::intake
