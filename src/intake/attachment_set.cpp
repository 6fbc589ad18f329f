/*
 * Keeps one submission's attachments in an ordered list, where every method addresses an item by
 * its received name (without regard to case) or by its 1-based position. Add appends one item per
 * mail attachment. item_for_document appends copies of an item with the same received name, so
 * each further document gets an item of its own. set and AddApplication fill in fields, and Expand
 * copies and unpacks a cabinet and records the matching document's path. Error() is written only
 * by Add and Delete, and attach_log_items turns the list into rows in list order.
 */
#include "intake/attachment_set.h"

#include <algorithm>
#include <system_error>

#include "core/file_routines.h"
#include "core/text_routines.h"
#include "intake/expanded_files.h"
#include "platform/text/case.h"
#include "platform/text/safe_name.h"
#include "platform/write_error.h"

namespace vexra::intake {
namespace fs = std::filesystem;
using platform::text::iequals;
using platform::text::to_upper;

namespace {

bool has_extension(const std::string& name, std::string_view ext) {
  return iequals(core::fnGetFileExtension(name), ext);
}

// A plain file name: no folder part, not "." or "..".
bool plain_name(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// The ";"-joined list as its names.
std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Running while start <= size also takes the piece after the last ";"; empty pieces are dropped,
  // so "a;;b;" gives "a" and "b" and an empty list gives no names.
  while (start <= list.size()) {
    const auto end = std::min(list.find(';', start), list.size());
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string& field_of(AttachmentItem& item, ItemField field) {
  switch (field) {
    case ItemField::FileName: return item.FileName;
    case ItemField::Dwgno: return item.DWGNO;
    case ItemField::ShtNo: return item.SHTNO;
    case ItemField::Revd: return item.REVD;
    case ItemField::Title: return item.TITLE;
    case ItemField::Drgtype: return item.DRGTYPE;
    case ItemField::ExtractedFile: break;
  }
  // ExtractedFile, like any value outside the listed ones, falls through to here.
  return item.EXTRACTEDFILE;
}

}  // namespace

int clsAttachment::Add(const std::string& attach_name, const std::string& extracted_file,
                       const std::string& attach_file_name) {
  // Cleared first, so Error() is empty after a successful Add; duplicates are judged by
  // AttachName, while AttachFileName may repeat.
  error_.clear();
  if (attach_name.empty()) {
    error_ = "Blank File";
    return 0;
  }
  if (std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return iequals(i.AttachName, attach_name); })) {
    error_ = "Exists";
    return 0;
  }
  AttachmentItem item;
  item.AttachName = attach_name;
  item.EXTRACTEDFILE = extracted_file;
  item.AttachFileName = attach_file_name;
  // Taken from the received name's extension, not from the saved path in EXTRACTEDFILE.
  item.COMPRESSED = has_extension(attach_file_name, ".CAB") || has_extension(attach_file_name, ".ZIP");
  items_.push_back(std::move(item));
  return Count();
}

const AttachmentItem* clsAttachment::find(const std::string& attach_file_name, int position) const {
  if (!attach_file_name.empty()) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const auto& i) { return iequals(i.AttachFileName, attach_file_name); });
    return it == items_.end() ? nullptr : &*it;
  }
  // A given name makes the position irrelevant, and the first item of that name wins; position 0
  // or past Count gives nullptr.
  if (position < 1 || position > Count()) return nullptr;
  return &items_[static_cast<std::size_t>(position - 1)];
}

AttachmentItem* clsAttachment::find_mutable(const std::string& attach_file_name, int position) {
  return const_cast<AttachmentItem*>(find(attach_file_name, position));
}

void clsAttachment::set(const std::string& attach_file_name, int position, ItemField field, const std::string& value) {
  if (auto* item = find_mutable(attach_file_name, position)) field_of(*item, field) = value;
}

void clsAttachment::AddApplication(const std::string& attach_file_name, int position, const std::string& application) {
  auto* item = find_mutable(attach_file_name, position);
  if (!item) return;
  // Every ";" separates names here, one-letter names included (the list routine keeps a list
  // of one-letter pieces whole), so a name already listed is caught first.
  for (const auto& n : split_list(item->APPLICATION))
    if (iequals(n, application)) return;
  core::subAddToDelimitedList(item->APPLICATION, application, ";");
}

std::vector<std::string> clsAttachment::ReturnAttachNames(const std::string& attach_file_name, int position) const {
  const auto* item = find(attach_file_name, position);
  if (!item || item->APPLICATION.empty()) return {};
  return split_list(item->APPLICATION);
}

bool clsAttachment::Delete(const std::string& attach_file_name, int position) {
  error_.clear();
  const auto* item = find(attach_file_name, position);
  if (!item) {
    error_ = "Does not exist";
    return false;
  }
  // The pointer's distance from the vector's start is the index; erasing moves every later item
  // down one position.
  items_.erase(items_.begin() + (item - items_.data()));
  return true;
}

int clsAttachment::item_for_document(const std::string& attach_file_name) {
  const auto* first = find(attach_file_name, 0);
  if (!first) return 0;
  int same = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!iequals(items_[i].AttachFileName, attach_file_name)) continue;
    ++same;
    // An item of this name with neither FileName nor DWGNO set carries no document yet, so it is
    // reused.
    if (items_[i].FileName.empty() && items_[i].DWGNO.empty()) return static_cast<int>(i + 1);
  }
  // The copy keeps the received name, saved path and COMPRESSED flag and loses the document
  // fields; with ID "A7" holding a document, same is 1 and the new item is "A7-2", and once that
  // holds one too the next call makes "A7-3".
  AttachmentItem extra = *first;
  extra.AttachName = first->AttachName + "-" + std::to_string(same + 1);
  extra.FileName = extra.DWGNO = extra.SHTNO = extra.TITLE = extra.REVD = extra.DRGTYPE = "";
  extra.EXPANDEDFILE = extra.APPLICATION = "";
  items_.push_back(std::move(extra));
  return Count();
}

Result<fs::path> clsAttachment::Expand(platform::archive::Extractor& extractor, const std::string& attach_file_name,
                                       int position, const fs::path& folder) {
  auto* item = find_mutable(attach_file_name, position);
  if (!item) return vexra::Error(Errc::not_found, "no such attachment");
  if (!item->COMPRESSED || item->EXTRACTEDFILE.size() < 5 || !has_extension(item->EXTRACTEDFILE, ".CAB"))
    return vexra::Error(Errc::unsupported, item->AttachFileName + " is not a cabinet");
  if (!plain_name(item->FileName))
    return vexra::Error(Errc::refused, "document name \"" + item->FileName + "\" of " + item->AttachFileName +
                                           " is not a plain file name");

  // Both the cabinet copy and the expansion folder are named from this safe form of the ID.
  const std::string id = platform::text::safe_name(item->AttachName, "attachment");
  const fs::path cab_copy = folder / (id + ".CAB");
  std::error_code ec;
  // A failure to create the folder skips the copy; either failure ends in the same write error,
  // and an existing copy is overwritten.
  fs::create_directories(folder, ec);
  if (!ec) fs::copy_file(item->EXTRACTEDFILE, cab_copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return write_error("cannot copy " + item->EXTRACTEDFILE, folder, ec);

  auto files = expand_archive(extractor, cab_copy, folder / id);
  if (!files) return files.error();
  // Only files the extraction listed are matched; the first whose name equals FileName without
  // regard to case wins.
  for (const auto& f : *files) {
    if (!iequals(f.name, item->FileName)) continue;
    item->EXPANDEDFILE = f.path.string();
    return f.path;
  }
  return vexra::Error(Errc::not_found, item->AttachFileName + " holds no document named " + item->FileName);
}

std::vector<store::AttachSetItem> attach_log_items(const clsAttachment& set) {
  std::vector<store::AttachSetItem> out;
  // AttachFileName, TITLE and APPLICATION do not go into the rows.
  for (const auto& i : set.items())
    out.push_back({i.AttachName, i.FileName, i.COMPRESSED, i.EXPANDEDFILE, i.EXTRACTEDFILE, i.DWGNO, i.SHTNO, i.REVD,
                   i.DRGTYPE});
  return out;
}

}  // namespace vexra::intake
