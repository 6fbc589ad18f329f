// The attachment set of a Planning Portal submission: one item per mail attachment, found
// by its received file name (AttachFileName, without regard to case) or by its position
// 1..Count, plus one more item for every further document a cabinet carries.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "platform/result.h"
#include "store/attach_log.h"

namespace vexra::intake {

struct AttachmentItem {
  std::string AttachName;      // the attachment's ID; names its expansion folder
  std::string AttachFileName;  // the received name
  std::string FileName;        // the document's name inside the cabinet
  std::string DWGNO, SHTNO, TITLE, REVD, DRGTYPE;
  std::string EXTRACTEDFILE;   // where the mail attachment was saved
  std::string EXPANDEDFILE;    // the document file expanded from the cabinet
  std::string APPLICATION;     // associated applications joined by ";"
  bool COMPRESSED = false;     // received as a ".CAB" or ".ZIP"
};

// The fields that can be written after Add.
enum class ItemField { FileName, Dwgno, ShtNo, Revd, Title, Drgtype, ExtractedFile };

class clsAttachment {
 public:
  // Appends an item; the new Count, or 0 with Error() "Blank File" for an empty
  // AttachName, or "Exists" when an item already has that AttachName (it names a folder and
  // a log row of its own).
  int Add(const std::string& attach_name, const std::string& extracted_file, const std::string& attach_file_name);

  // The item addressed: by name when attach_file_name is not empty, else by position.
  // nullptr when there is none.
  const AttachmentItem* find(const std::string& attach_file_name, int position) const;

  // Writes a field of the addressed item; no item: nothing.
  void set(const std::string& attach_file_name, int position, ItemField field, const std::string& value);

  // Adds an application name to the item's list unless it is empty or already there.
  void AddApplication(const std::string& attach_file_name, int position, const std::string& application);
  // The item's applications, in order (empty for no item).
  std::vector<std::string> ReturnAttachNames(const std::string& attach_file_name, int position) const;

  // Removes the item; false with Error() "Does not exist" when there is none.
  bool Delete(const std::string& attach_file_name, int position);

  // The position of the item that is to carry a further document of the cabinet received
  // as `attach_file_name`: the cabinet's own item while it carries none yet, else a new item
  // for the same cabinet with AttachName "<ID>-<k>" (k = 2, 3, ...). 0 when no item has the
  // name.
  int item_for_document(const std::string& attach_file_name);

  // Expands the addressed item's cabinet into <folder>/<AttachName>/ (its copy beside it as
  // <AttachName>.CAB) and gives back the document file: the extracted file whose name is the
  // item's FileName (without regard to case), which also becomes EXPANDEDFILE. Nothing but
  // files the extraction made is ever handed back. Errors: no item (not_found), not a
  // compressed ".CAB" (unsupported), a FileName that is not a plain name (refused), the
  // extraction's own errors (timeout among them), no such document in the cabinet
  // (not_found).
  Result<std::filesystem::path> Expand(platform::archive::Extractor& extractor, const std::string& attach_file_name,
                                       int position, const std::filesystem::path& folder);

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Error() const { return error_; }
  const std::vector<AttachmentItem>& items() const { return items_; }

 private:
  AttachmentItem* find_mutable(const std::string& attach_file_name, int position);

  std::vector<AttachmentItem> items_;
  std::string error_;
};

// The ATTACHLOG rows of the set's items.
std::vector<store::AttachSetItem> attach_log_items(const clsAttachment& set);

}  // namespace vexra::intake
