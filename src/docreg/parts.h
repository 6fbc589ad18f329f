// Parts lists (PARTSLISTBL: which parts a document sheet lists) and part records (PARTS, with
// their groups in GROUPTBL) of the parts database, and their moves to the archive database.
#pragma once

#include <cstdint>
#include <string>

#include "core/db_context.h"
#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// One part in memory. Every field has a fixed width: a value stored with set() is padded with
// blanks or cut to it; a field never set holds NUL characters.
struct PartRecord {
  std::string PartNo = std::string(25, '\0');
  std::string Desc = std::string(50, '\0');
  std::string SupplierID = std::string(10, '\0');
  std::string Material = std::string(25, '\0');
  std::string Colour = std::string(15, '\0');
  std::string Unitcode = std::string(50, '\0');
  std::string Notes = std::string(100, '\0');
  std::string Group = std::string(20, '\0');
  std::string User[10] = {std::string(50, '\0'), std::string(50, '\0'), std::string(50, '\0'),
                          std::string(50, '\0'), std::string(50, '\0'), std::string(50, '\0'),
                          std::string(50, '\0'), std::string(50, '\0'), std::string(50, '\0'),
                          std::string(50, '\0')};

  // Stores `value` in `field` at the field's width.
  static void set(std::string& field, const std::string& value);
};

struct PartsListRow {
  std::string PartNo;
  std::int32_t Quantity = 0;
  std::string Dwgno, Sheetno, Dwlabel;
};

// One operation on PARTSLISTBL by mode (exact case): "NEW" adds the row to the parts
// database, "ARCH" to the archive; "REPLACE" gives the first row of the label, number and
// sheet the part number and quantity; "INC" gives the first row of label, part, number and
// sheet the quantity (replaced, not added); "DEL" deletes the first row of part, number and
// sheet and confirms it in a box; "*DELETE*" deletes every row of the number and sheet; any
// other mode does nothing.
Status UpdatePartsList(const core::DbContext& dbs, const PartsListRow& row, const std::string& mode);

// Whether the installation has a parts database: an edition without one opens no parts file
// (SQLite) or has no parts tables (SQL mode).
bool HasPartsDatabase(const core::DbContext& dbs);

// Moves the sheet's parts list, in label order, to the archive (its sheet written as the
// number the sheet starts with) in one transaction: true. An archive without PARTSLISTBL is
// shown and nothing moves: false. Failures are shown ("An error occured") and returned.
Result<bool> ArchivePartsList(const core::DbContext& dbs, const std::string& number, const std::string& sheet);

// Deletes the parts lists of every sheet of the number.
Status DeletePartsList(const core::DbContext& dbs, const std::string& number);

// Saves the part under `key` ("MAIN", "SCAN", "": parts database; "ARCH": archive; other:
// system database) and makes sure its group exists in the parts database. SupplierID,
// Material and Colour that are empty become "N/S" in the caller's record too. False, with
// nothing written, when PartNo, Desc or Group is empty.
Result<bool> SavePart(const core::DbContext& dbs, PartRecord& part, const std::string& key);

// Adds the group to GROUPTBL, or with `update` rewrites the one there; an empty prefix is
// stored as two blanks.
Status SaveGroup(const core::DbContext& dbs, const std::string& name, const std::string& description,
                 const std::string& prefix, bool update);

// Reads the part from the parts database, or (with MapDwgToPartno) from the archive when only
// it has the part. False leaves the record as it was; an empty part number clears it to NULs.
Result<bool> ReadPart(Server& server, const std::string& part_no, PartRecord& part);

// Saves the part in the archive and deletes it from the parts database: true when a row was
// deleted there.
Result<bool> ArchivePart(Server& server, const std::string& part_no);

}  // namespace vexra::docreg
