// Laying one register record's values over another's.
#pragma once

#include "docreg/document_record.h"

namespace vexra::intake {

// Copies CUSTOMER, DRAWNBY, DRGTYPE, DSIZE, DVUSER1..10, DWGNO, ISSUE, ISSUEBY, LOCATION,
// NOTES, ONLINE, PARTNO, PROJECT, DRAWINGREGISTER, REVDESCRIPTION, SCALE, SEEDFILE, SHEETNO
// and TITLE from source to target when they hold more than blanks; DATE, ISSDATE and REV
// always. Every other field of the target is left alone.
void subMergeDocRecord(const docreg::DocumentRecord& source, docreg::DocumentRecord& target);

}  // namespace vexra::intake
