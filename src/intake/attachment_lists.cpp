/*
 * Reads the documents an e-submission lists and pairs each with one received attachment. For the
 * text list, AssignAttachMents reads and splits the file, end_of_records drops trailing blank
 * records, and ListRecordReader turns each record of width E into a ListedDocument while counting
 * numbered ones in the shared ListRead. For the XML form, read_document_element builds each
 * document. Matcher then walks the documents in list order, marking attachments as taken so no
 * attachment serves two documents. It copies the document's values onto the attachment and merges
 * its register record before NUMDOCS is set from the counts.
 */
#include "intake/attachment_lists.h"

#include "core/text_routines.h"
#include "docreg/storage_names.h"
#include "intake/doc_merge.h"
#include "intake/field_text.h"
#include "intake/item_stream.h"
#include "platform/text/case.h"

namespace vexra::intake {
namespace fs = std::filesystem;
using platform::text::iequals;
using platform::text::to_upper;
using platform::text::trim_blanks;

namespace {

// Only the field is trimmed of blanks; the roles are compared as given, ignoring case.
bool is_role(const std::string& field, std::initializer_list<std::string_view> roles) {
  for (auto r : roles)
    if (iequals(trim_blanks(field), r)) return true;
  return false;
}

std::string upper_clean(const std::string& text) { return to_upper(core::CleanStr(text)); }

std::string key_value(const std::string& item) { return clean_field_value(item, true, true); }

// For example, Sub ID "S12", n 3 and listed "D-100" give "S12-3-D-100".
std::string number_for(const std::string& sub_id, int n, const std::string& listed) {
  return sub_id + "-" + std::to_string(n) + "-" + listed;
}

// Unlike the expansion road, a name of exactly four characters such as ".ZIP" counts here.
bool is_archive_name(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string tail = to_upper(name.substr(name.size() - 4));
  return tail == ".ZIP" || tail == ".CAB";
}

// The attachment-list record of E items into a listed document.
class ListRecordReader {
 public:
  ListRecordReader(IntakeContext& ctx, const std::string& sub_id, ListRead& out)
      : ctx_(ctx), sub_id_(sub_id), out_(out) {}

  // A short final record fills only the fields it has items for, because j stops at the end of
  // items as well as at the end of the map. r is the record's index and is used only in the status
  // line.
  void read(const std::vector<std::string>& items, std::size_t first, std::size_t r) {
    ListedDocument doc;
    const auto& map = ctx_.attach_fields;
    for (std::size_t j = 0; j < map.size() && first + j < items.size(); ++j) {
      // White space around an item (a quoted one may hold it) is no part of it.
      const std::string item(platform::text::trim_white(items[first + j]));
      const auto& entry = map[j];
      // Fields whose SysField has no role listed below pass the trimmed item through unchanged.
      std::string stored = item;  // what a mapped register field receives
      const std::string& sys = entry.SysField;
      if (is_role(sys, {"FILENAME"})) {
        stored = clean_field_value(item, false, false);
        doc.file_name = received_name(item);
      } else if (is_role(sys, {"DWGNO"})) {
        stored = key_value(item);
        // A blank number leaves has_number false and numbered unchanged, so the Matcher later
        // skips this document and reports it.
        if (core::CleanStr(stored).empty()) {
          ctx_.services.status("ERROR: Blank document number detected");
        } else {
          doc.has_number = true;
          // numbered is raised before it is used, so the first numbered document gets n = 1.
          doc.dwgno = number_for(sub_id_, ++out_.numbered, stored);
          ctx_.services.status(sub_id_ + "Set Doc Number for Att -" + std::to_string(r) + " as " + doc.dwgno);
        }
      } else if (is_role(sys, {"SHEETNO", "SHT"})) {
        stored = key_value(item);
        doc.sheet = upper_clean(stored);
        // An empty sheet after key cleaning defaults to "01".
        if (doc.sheet.empty()) doc.sheet = "01";
      } else if (is_role(sys, {"REVD", "REVDESC", "REVDESCRIPTION"})) {
        stored = key_value(item);
        doc.revision = listed_revision(item);
      } else if (is_role(sys, {"PROJECT"})) {
        stored = clean_field_value(item, false, false);
        doc.project = stored;
      } else if (is_role(sys, {"TITLE"})) {
        stored = clean_field_value(item, false, true);
        doc.title = stored;
      }
      const std::string column{trim_blanks(entry.DvField)};
      if (column.empty()) continue;
      // A DWGNO register column receives the same Sub ID-n prefix, using numbered as it stands
      // after this item. With numbered 2 and stored "X", the column gets "S12-2-X".
      if (iequals(column, "DWGNO")) stored = number_for(sub_id_, out_.numbered, stored);
      ctx_.services.set_doc_value(doc.record, column, stored);
    }
    out_.documents.push_back(std::move(doc));
  }

 private:
  IntakeContext& ctx_;
  const std::string& sub_id_;
  ListRead& out_;
};

// Gives each listed document its attachment; see the header for the rule.
class Matcher {
 public:
  Matcher(IntakeContext& ctx, const std::string& sub_id, AttachmentRecords& atts,
          std::vector<docreg::DocumentRecord>& docs, ListRead& out, bool with_lines)
      : ctx_(ctx), sub_id_(sub_id), atts_(atts), docs_(docs), out_(out), lines_(with_lines),
        taken_(atts.size(), false) {}

  void run() {
    for (const auto& doc : out_.documents) match(doc);
  }

 private:
  void line(const std::string& text) {
    if (lines_) ctx_.services.status(sub_id_ + text);
  }

  // The first attachment (from position 1) that carries the name, taken or not as asked.
  std::size_t find(const std::string& name, bool taken, bool trace) {
    // This is the exact pass: the received name must equal the listed name, ignoring case. Index 0
    // is never a candidate, so 0 can mean "not found".
    for (std::size_t i = 1; i < atts_.size(); ++i) {
      if (taken_[i] != taken) continue;
      if (trace) line(":Trying a match - " + to_upper(atts_[i].OrigName));
      if (iequals(atts_[i].OrigName, name)) return i;
    }
    // This is the fallback pass, limited to zip or cabinet attachments whose name without its
    // extension equals the listed name's. When the listed name yields no base, the fallback is not
    // tried.
    const std::string base = docreg::StripExtension(name);
    if (base.empty()) return 0;
    for (std::size_t i = 1; i < atts_.size(); ++i) {
      if (taken_[i] != taken || !is_archive_name(atts_[i].OrigName)) continue;
      if (iequals(docreg::StripExtension(atts_[i].OrigName), base)) return i;
    }
    return 0;
  }

  void report(std::vector<std::string>& list, const std::string& description, const std::string& name) {
    list.push_back(name);
    ctx_.services.error_row("ATTACHMENT", description, sub_id_, "n/a");
  }

  void match(const ListedDocument& doc) {
    // Cleaned as the received names are, so that both are told apart by the same rules.
    const std::string name = received_name(doc.file_name);
    if (!doc.has_number) {
      report(out_.without_number, "A listed document has no document number and is not filed (" + name + ")", name);
      return;
    }
    line(":Looking for match - Att filename " + name);
    // An empty file name never matches and ends up in unmatched without a row.
    const std::size_t i = name.empty() ? 0 : find(name, false, true);
    if (i == 0) {
      // Finding the name among taken attachments means an earlier document already claimed it, so
      // this one is a duplicate rather than unmatched.
      if (!name.empty() && find(name, true, false) != 0)
        report(out_.duplicates, "The document " + name + " is listed more than once", name);
      else
        out_.unmatched.push_back(name);
      return;
    }
    line(":Match Found");
    // Marking the attachment taken before anything else keeps later documents from matching it.
    taken_[i] = true;
    ++out_.matched;
    AttachmentRecord& a = atts_[i];
    a.DWGNO = to_upper(doc.dwgno);
    a.SHEETNO = doc.sheet;
    a.REVD = to_upper(doc.revision);
    a.PROJECT = doc.project;
    a.TITLE = doc.title;
    // docs runs parallel to attachments, so it is grown until index i exists before merging.
    if (docs_.size() <= i) docs_.resize(i + 1);
    subMergeDocRecord(doc.record, docs_[i]);
    ctx_.services.save_attach_log(a);
  }

  IntakeContext& ctx_;
  const std::string& sub_id_;
  AttachmentRecords& atts_;
  std::vector<docreg::DocumentRecord>& docs_;
  ListRead& out_;
  bool lines_;
  std::vector<bool> taken_;
};

// The end of the records of `items`: past the last one that holds a value. A record at the end
// whose items are all white space (an Enter typed after the last record) lists no document.
std::size_t end_of_records(const std::vector<std::string>& items, std::size_t width) {
  // The scan goes back one record at a time from the end. With width 3 and 7 items, it first
  // checks item 6, then items 3 to 5. The first record holding any non-white item stops it.
  std::size_t end = items.size();
  while (width > 0 && end > 0) {
    const std::size_t first = (end - 1) / width * width;
    for (std::size_t i = first; i < end; ++i)
      if (!platform::text::trim_white(items[i]).empty()) return end;
    end = first;
  }
  return end;
}

}  // namespace

std::string listed_revision(const std::string& item) {
  // The "N/A" test is made on the upper-cased raw text, before key cleaning could alter it, so
  // "n/a" also yields "A".
  const std::string raw = upper_clean(item);
  if (raw.empty() || raw == "N/A") return "A";
  const std::string cleaned = upper_clean(key_value(item));
  return cleaned.empty() ? "A" : cleaned;
}

// n numbers both the drawing number and the default title. Children are read in document order, so
// a later duplicate child overwrites an earlier one.
ListedDocument read_document_element(const platform::text::XmlElement& element, const std::string& prefix, int n) {
  ListedDocument doc;
  for (const auto& child : element.children()) {
    // A pretty printer's line breaks and indentation around a value are no part of it.
    const std::string name = child.name(), text(platform::text::trim_white(child.text()));
    if (iequals(name, "FileName")) {
      doc.file_name = text;
    } else if (iequals(name, "CABFilename")) {
      doc.cabinet = text;
    } else if (iequals(name, "DrawingNumber")) {
      const std::string number = key_value(text);
      // dwgno is built even for a blank number, but has_number stays false, so the Matcher skips
      // the document.
      doc.has_number = !core::CleanStr(number).empty();
      doc.dwgno = number_for(prefix, n, number);
    } else if (iequals(name, "RevisionNumber")) {
      doc.revision = listed_revision(text);
    } else if (iequals(name, "SheetNumber")) {
      doc.sheet = key_value(text);
      if (doc.sheet.empty()) doc.sheet = "01";
    } else if (iequals(name, "Description")) {
      doc.title = key_value(text);
      if (doc.title.empty()) doc.title = "Attachment " + std::to_string(n);
    } else if (iequals(name, "AssociatedApplication") && !doc.cabinet.empty()) {
      doc.applications.push_back(text);  // one before the cabinet is named addresses nothing
    }
  }
  return doc;
}

ListRead AssignAttachMents(IntakeContext& ctx, const std::string& sub_id, AttachmentRecords& attachments,
                           const fs::path& path, std::vector<docreg::DocumentRecord>& docs,
                           store::SubmissionRecord& sub) {
  ListRead out;
  std::error_code ec;
  // When no list exists, outcome stays missing and NUMDOCS is zeroed.
  if (!fs::exists(path, ec)) {
    sub.NUMDOCS = 0;
    return out;
  }
  ctx.services.status(sub_id + ":Extracting Attachment Info.");
  auto text = read_list_file(path, ctx.state.detail_charset, ctx.settings.ATTACHFILEHASDESC);
  // When the list cannot be read, NUMDOCS is left untouched and no documents are matched.
  if (!text) {
    out.outcome = ListOutcome::invalid;
    out.error = text.error();
    ctx.services.error_line("AssignAttachMents:" + text.error().message);
    ctx.services.error_row("AssignAttachMents",
                           "There was a problem extracting information from the .inv file." + text.error().message,
                           sub_id, "Submission Aborted");
    return out;
  }
  if (auto note = descriptions_only_note(path, *text, ctx.settings.ATTACHFILEHASDESC, "ATTACHFILEHASDESC");
      !note.empty())
    ctx.services.status(note);
  out.outcome = ListOutcome::read;
  const auto items = split_items(*text);
  const std::size_t width = ctx.attach_fields.size();
  ListRecordReader reader(ctx, sub_id, out);
  const std::size_t end = end_of_records(items, width);
  // The width guard stops an empty field map from looping forever, since first would never
  // advance.
  for (std::size_t first = 0, r = 0; width > 0 && first < end; first += width, ++r)
    reader.read(items, first, r);
  Matcher(ctx, sub_id, attachments, docs, out, true).run();

  const int n = out.numbered, m = out.matched;
  const std::string counts = "(" + std::to_string(m) + "/" + std::to_string(n) + ")";
  // NUMDOCS takes the smaller count. With 5 numbered and 4 matched, it is 4, and the "less" row
  // carries "(4/5)".
  sub.NUMDOCS = std::min(n, m);
  if (m > n)
    ctx.services.error_row("ATTACHMENT", "The number of attached files is greater than the attributed ones" + counts,
                           sub.SubID, "n/a");
  else if (m < n)
    ctx.services.error_row("ATTACHMENT", "The number of attachments is less then the attributed ones" + counts,
                           sub.SubID, "n/a");
  return out;
}

ListRead AssignAttachMentsXML(IntakeContext& ctx, const std::string& sub_id, AttachmentRecords& attachments,
                              std::vector<docreg::DocumentRecord>& docs, store::SubmissionRecord& sub) {
  ListRead out;
  if (!ctx.state.form_document) {
    sub.NUMDOCS = 0;
    return out;
  }
  out.outcome = ListOutcome::read;
  int d = 0;
  // d counts every element, including those without a number. numbered counts only those with one.
  for (const auto& element : ctx.state.form_document.all("Document")) {
    ListedDocument doc = read_document_element(element, sub_id, ++d);
    if (doc.has_number) ++out.numbered;
    // The register values are set directly here, whereas the text path sets them column by column
    // through set_doc_value.
    doc.record.DWGNO = to_upper(doc.dwgno);
    doc.record.SHEETNO = doc.sheet;
    doc.record.REVDESCRIPTION = to_upper(doc.revision);
    doc.record.TITLE = doc.title;
    out.documents.push_back(std::move(doc));
  }
  // No status lines are written for the XML path.
  Matcher(ctx, sub_id, attachments, docs, out, false).run();
  sub.NUMDOCS = out.matched;
  // The shortfall is measured against all elements, so an unnumbered element also counts as a
  // missing attachment.
  if (out.matched < d)
    ctx.services.error_row("ATTACHMENT", "The number of attachments is less then the attributed ones", sub.SubID, "n/a");
  return out;
}

}  // namespace vexra::intake
