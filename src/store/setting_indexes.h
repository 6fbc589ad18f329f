// Indexes on columns that settings name, which the schema cannot know: the register column
// that holds a submission's Sub ID (DvSubIDField), by which its documents are found, and the
// Sub ID of the submission table (VEXRASUBTABLE), by which its row is written and read.
#pragma once

namespace vexra::store {
struct Server;
}

namespace vexra::store {

// Makes those of the loaded general settings when missing (a table or column that does not
// exist gets none). Failures are logged ("UpdateSettingIndexes:"): the look-ups work without
// them, only slower.
void UpdateSettingIndexes(Server& server);

}  // namespace vexra::store
