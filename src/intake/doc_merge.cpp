/*
 * Merges one register record into another through a table of pointers to its text members, so one
 * loop covers them all.
 */
#include "intake/doc_merge.h"

#include "core/text_routines.h"

namespace vexra::intake {

void subMergeDocRecord(const docreg::DocumentRecord& s, docreg::DocumentRecord& t) {
  using Field = std::string docreg::DocumentRecord::*;
  // A text field added to the record is merged only once it is listed here.
  static constexpr Field kTexts[] = {
      &docreg::DocumentRecord::CUSTOMER, &docreg::DocumentRecord::DRAWNBY, &docreg::DocumentRecord::DRGTYPE,
      &docreg::DocumentRecord::DSIZE,    &docreg::DocumentRecord::DVUSER1, &docreg::DocumentRecord::DVUSER2,
      &docreg::DocumentRecord::DVUSER3,  &docreg::DocumentRecord::DVUSER4, &docreg::DocumentRecord::DVUSER5,
      &docreg::DocumentRecord::DVUSER6,  &docreg::DocumentRecord::DVUSER7, &docreg::DocumentRecord::DVUSER8,
      &docreg::DocumentRecord::DVUSER9,  &docreg::DocumentRecord::DVUSER10, &docreg::DocumentRecord::DWGNO,
      &docreg::DocumentRecord::ISSUE,    &docreg::DocumentRecord::ISSUEBY, &docreg::DocumentRecord::LOCATION,
      &docreg::DocumentRecord::NOTES,    &docreg::DocumentRecord::ONLINE,  &docreg::DocumentRecord::PARTNO,
      &docreg::DocumentRecord::PROJECT,  &docreg::DocumentRecord::DRAWINGREGISTER,
      &docreg::DocumentRecord::REVDESCRIPTION, &docreg::DocumentRecord::SCALE, &docreg::DocumentRecord::SEEDFILE,
      &docreg::DocumentRecord::SHEETNO,  &docreg::DocumentRecord::TITLE};
  for (Field f : kTexts)
    if (!core::CleanStr(s.*f).empty()) t.*f = s.*f;
  // These three are copied even when empty, so a blank source clears them in the target.
  t.DATE = s.DATE;
  t.ISSDATE = s.ISSDATE;
  t.REV = s.REV;
}

}  // namespace vexra::intake
