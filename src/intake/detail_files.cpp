/*
 * Reads a submission's details either by position from the detail file or by element name from the
 * form file, and stores each value in the shared field map. Every entry then goes to RoleWriter,
 * which writes the ID columns first. For each entry it then writes the submission fields named by
 * its SysField and AppField roles and the register column named by DvField. A missing file changes
 * nothing, while an unreadable one is logged and given an error row.
 */
#include "intake/detail_files.h"

#include "core/text_routines.h"
#include "intake/field_text.h"
#include "intake/form_document.h"
#include "intake/item_stream.h"
#include "platform/mailbox/address.h"
#include "platform/text/case.h"
#include "platform/text/charset.h"
#include "platform/text/escape.h"

namespace vexra::intake {
namespace fs = std::filesystem;
using platform::text::iequals;
using platform::text::trim_blanks;

namespace {

// Exceeding this only puts an error on the status line; the address is still checked and stored.
constexpr std::size_t kLongestAddress = 45;
constexpr const char* kInvalidFile = "The attached submission detail file is invalid-";

bool is_role(const std::string& field, std::string_view role) { return iequals(trim_blanks(field), role); }

// Which reader applies the roles: the two differ in the e-mail roles.
enum class Reader { detail_file, form_file };

// Holds references to the caller's records, IDs and result, so it must not outlive the reader call
// that makes it.
class RoleWriter {
 public:
  RoleWriter(IntakeContext& ctx, store::SubmissionRecord& sub, docreg::DocumentRecord& doc, const std::string& sub_id,
             const std::string& bc_id, DetailRead& out, Reader reader)
      : ctx_(ctx), sub_(sub), doc_(doc), sub_id_(sub_id), bc_id_(bc_id), out_(out), reader_(reader) {}

  // The register fields named by the three settings.
  void set_id_fields() {
    const auto& s = ctx_.settings;
    // Both readers call this before any entry is applied, so the LGPREF column gets the LGPRef the
    // record held before this file.
    set_doc(s.DvSubIDField, sub_id_);
    set_doc(s.DvBcIDField, bc_id_);
    set_doc(s.LGPREFField, sub_.LGPRef);
  }

  // The roles of one entry, given its cleaned value and the text as it came.
  void apply(const store::SubFieldRecord& e, const std::string& value, const std::string& raw) {
    // The SysField roles exclude one another, but the same entry's AppField role and DvField
    // column are applied as well.
    const std::string& sys = e.SysField;
    if (is_role(sys, "LGPREF")) {
      sub_.LGPRef = value;
    } else if (is_role(sys, "APPNO")) {
      // The value read is ignored: the building-control ID wins whenever it is not empty.
      sub_.SubID = bc_id_.empty() ? sub_id_ : bc_id_;
    } else if (is_role(sys, "APPNAME")) {
      sub_.MailFrom = platform::mailbox::clean_header_text(value);
    } else if (is_role(sys, "APPEMAIL")) {
      if (reader_ == Reader::detail_file && core::CharCount(value) > kLongestAddress)
        ctx_.services.status("ERROR: Applicant email address too long");
      // Checked from the raw text because cleaning can change characters (the map test turns
      // "O'Brien, J" into "O Brien J").
      sub_.MailAddress = checked_address(raw, "Applicant");
    } else if (is_role(sys, "AGENTEMAIL") && reader_ == Reader::detail_file) {
      if (core::CharCount(value) > kLongestAddress) ctx_.services.status("ERROR: Agent email address too long");
      sub_.AgentEmail = checked_address(raw, "Agent");
    }
    const std::string& app = e.AppField;
    if (is_role(app, "LOC_ADD1")) sub_.LocAdd1 = value;
    else if (is_role(app, "LOC_ADD2")) sub_.LocAdd2 = value;
    else if (is_role(app, "LOC_ADD3")) sub_.LocAdd3 = value;
    else if (is_role(app, "LOC_ADD4")) sub_.LocAdd4 = value;
    else if (is_role(app, "LOC_POSTCODE")) sub_.LocPostcode = value;
    set_doc(e.DvField, value);
  }

 private:
  void set_doc(const std::string& column, const std::string& value) {
    if (!column.empty()) ctx_.services.set_doc_value(doc_, column, value);
  }

  // "SMTP:" + the one address the text holds; the bare prefix for none or an invalid one.
  std::string checked_address(const std::string& raw, const std::string& whose) {
    // Blank text gives the bare prefix with no log line and no rejected address.
    if (platform::text::trim_white(raw).empty()) return "SMTP:";
    auto address = platform::mailbox::normalise_address(raw);
    if (address) return "SMTP:" + *address;
    // The logged copy is repaired to UTF-8 with controls made visible, while the rejected list
    // keeps the text as given.
    const std::string shown = platform::text::visible_controls(platform::text::repair_utf8(platform::text::trim_white(raw)));
    ctx_.services.error_line(procedure() + whose + " email address is not valid, no mail goes to it: " + shown);
    out_.rejected_addresses.push_back(raw);
    return "SMTP:";
  }

  std::string procedure() const {
    return reader_ == Reader::detail_file ? "RegisterSubDetails:" : "RegisterSubDetailsXML:";
  }

  IntakeContext& ctx_;
  store::SubmissionRecord& sub_;
  docreg::DocumentRecord& doc_;
  const std::string& sub_id_;
  const std::string& bc_id_;
  DetailRead& out_;
  Reader reader_;
};

bool file_missing(const fs::path& path) {
  std::error_code ec;
  // With the error_code overload, a path that cannot be checked also reports false and so counts
  // as missing.
  return !fs::exists(path, ec);
}

// Logs a file that could not be read and writes its error row.
DetailRead invalid(IntakeContext& ctx, DetailRead out, const Error& error, const std::string& procedure,
                   const std::string& type, const std::string& sub_id) {
  out.outcome = DetailOutcome::invalid;
  out.error = error;
  ctx.services.error_line(procedure + ":" + error.message);
  ctx.services.error_row(type, kInvalidFile + error.message, sub_id, "Submission Aborted");
  return out;
}

}  // namespace

std::vector<std::size_t> subSetSubValueByName(std::vector<store::SubFieldRecord>& map, const std::string& name,
                                              const std::string& value) {
  std::vector<std::size_t> set;
  // Cleaned once for all entries; names are compared whole and untrimmed, so "appname " does not
  // match "APPNAME".
  const std::string cleaned = clean_field_value(value, false, false);
  for (std::size_t i = 0; i < map.size(); ++i) {
    if (!iequals(map[i].FieldName, name)) continue;
    map[i].Value = cleaned;
    set.push_back(i);
  }
  return set;
}

DetailRead RegisterSubDetails(IntakeContext& ctx, store::SubmissionRecord& sub, const fs::path& path,
                              docreg::DocumentRecord& doc, const std::string& sub_id, const std::string& bc_id) {
  DetailRead out;
  if (file_missing(path)) return out;
  auto text = read_list_file(path, ctx.state.detail_charset, ctx.settings.SUBFILEHASDESC);
  if (!text) return invalid(ctx, out, text.error(), "RegisterSubDetails", "RegisterSubDetails", sub.SubID);
  if (auto note = descriptions_only_note(path, *text, ctx.settings.SUBFILEHASDESC, "SUBFILEHASDESC"); !note.empty())
    ctx.services.status(note);

  out.outcome = DetailOutcome::read;
  RoleWriter roles(ctx, sub, doc, sub_id, bc_id, out, Reader::detail_file);
  roles.set_id_fields();
  const auto items = split_items(*text);
  out.items = items.size();
  // Bounded by both sizes: surplus items are counted but dropped, and entries past the last item
  // keep their old Value and are not applied.
  for (std::size_t k = 0; k < items.size() && k < ctx.sub_fields.size(); ++k) {
    auto& entry = ctx.sub_fields[k];
    // White space around a value (a quoted one may hold it) is no part of it.
    const std::string item(platform::text::trim_white(items[k]));
    entry.Value = clean_field_value(item, false, true);
    roles.apply(entry, entry.Value, item);
  }
  return out;
}

DetailRead RegisterSubDetailsXML(IntakeContext& ctx, store::SubmissionRecord& sub, const fs::path& path,
                                 docreg::DocumentRecord& doc, const std::string& sub_id, const std::string& bc_id) {
  DetailRead out;
  if (file_missing(path)) {
    ctx.state.form_document = {};  // no form file of an earlier mail is read for this one
    return out;
  }
  // invalid receives a copy of out, so a failure returns out as it stood, plus the error.
  auto fail = [&](const Error& e) {
    return invalid(ctx, out, e, "RegisterSubDetailsXML", "SUBMISSION DETAILS", sub.SubID);
  };
  if (auto loaded = load_form_document(ctx.state, path); !loaded) return fail(loaded.error());
  const platform::text::XmlElement details = ctx.state.form_document.first("Details");
  if (!details) return fail(Error(Errc::parse, path.filename().string() + " has no Details element"));

  out.outcome = DetailOutcome::read;
  // Trimmed text per map entry; entries that no child names stay empty.
  std::vector<std::string> raw(ctx.sub_fields.size());
  for (const auto& child : details.children()) {
    ++out.items;
    // A pretty printer's line breaks and indentation around a value are no part of it; line
    // feeds inside it stay.
    const std::string text(platform::text::trim_white(child.text()));
    // A later child of the same name overwrites both Value and raw.
    for (std::size_t i : subSetSubValueByName(ctx.sub_fields, child.name(), text)) raw[i] = text;
  }
  RoleWriter roles(ctx, sub, doc, sub_id, bc_id, out, Reader::form_file);
  roles.set_id_fields();
  // Unsupplied entries are applied with the Value they already held but with empty raw text, so an
  // APPEMAIL entry among them stores the bare "SMTP:".
  for (std::size_t i = 0; i < ctx.sub_fields.size(); ++i) roles.apply(ctx.sub_fields[i], ctx.sub_fields[i].Value, raw[i]);
  return out;
}

}  // namespace vexra::intake
