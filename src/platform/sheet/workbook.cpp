/*
 * Opens an .xlsx package, converting other formats to one first, and reads the workbook part's
 * relationships, sheet list and defined names into Impl. set_name writes a value into the cells
 * each matching definition refers to, through Worksheet, and asks Styles for a wrapping format for
 * multi-line text. save marks the book for full recalculation, drops the calculation chain and
 * puts changed parts back into the package. Parsed worksheets and styles are held by shared
 * pointers with an own flag: copy() shares unchanged ones, and writes clone a shared part first.
 */
#include "platform/sheet/workbook.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "platform/sheet/scratch_dir.h"
#include "platform/sheet/cell_value.h"
#include "platform/sheet/cellref.h"
#include "platform/sheet/package.h"
#include "platform/sheet/styles.h"
#include "platform/sheet/worksheet.h"
#include "platform/sheet/xml_part.h"
#include "platform/text/case.h"

namespace vexra::platform::sheet {

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct Relationship {
  std::string id;
  std::string type;
  std::string part;  // resolved; empty for external targets
};

struct SheetEntry {
  std::string name;
  std::string part;       // empty: no worksheet part (chart sheet, broken link)
  // Parsed; shared with the workbook this one was copied from until it is written.
  std::shared_ptr<Worksheet> ws;
  // False while ws came from another workbook through copy(); worksheet() clones it before the
  // first write.
  bool own = true;
};

struct DefinedName {
  std::string name;
  // Taken from localSheetId; set_name and write_definition check it against the sheet count.
  std::optional<size_t> local;  // sheet position for a sheet-scoped name
  std::string text;
};

// Read errors, not_found included, pass through unchanged; open relies on that code for a missing
// relationships part.
Result<XmlPart> load_part(const Package& pkg, const std::string& part) {
  auto data = pkg.read(part);
  if (!data) return data.error();
  return XmlPart::parse(part, *data);
}

}  // namespace

struct Workbook::Impl {
  Package pkg;
  XmlPart book;
  std::optional<XmlPart> book_rels;
  std::vector<Relationship> rels;
  std::vector<SheetEntry> sheets;
  std::vector<DefinedName> names;
  std::string styles_part;
  std::shared_ptr<Styles> styles;  // shared like the worksheets
  bool styles_own = true;
  // Loading is tried once. A styles part that fails to load leaves styles null, and wrap_style
  // then returns indexes unchanged.
  bool styles_tried = false;
  FillReport report;

  Impl(Package p, XmlPart b) : pkg(std::move(p)), book(std::move(b)) {}

  void load_styles() {
    if (styles_tried) return;
    styles_tried = true;
    if (!styles_part.empty())
      if (auto part = load_part(pkg, styles_part)) styles = std::make_shared<Styles>(std::move(*part));
  }

  // Clones shared styles before the first change, so new formats made here do not appear in the
  // workbook this one was copied from.
  std::uint32_t wrap_style(std::uint32_t s) {
    load_styles();
    if (!styles) return s;
    if (!styles_own) {
      styles = std::make_shared<Styles>(*styles);
      styles_own = true;
    }
    return styles->wrapped(s);
  }

  // The sheet parsed, without copying a shared one.
  Result<Worksheet*> parsed_worksheet(size_t i) {
    SheetEntry& e = sheets[i];
    // A parsed sheet, shared or not, is returned as is.
    if (e.ws) return e.ws.get();
    // Chart sheets and unresolved links have no part.
    if (e.part.empty()) return Error(Errc::not_found, "sheet '" + e.name + "' is not a worksheet");
    auto part = load_part(pkg, e.part);
    if (!part) return part.error();
    if (local_name(part->root().name()) != "worksheet")
      return Error(Errc::parse, "sheet '" + e.name + "' is not a worksheet");
    e.ws = std::make_shared<Worksheet>(std::move(*part));
    e.own = true;
    return e.ws.get();
  }

  // The sheet to write to: this workbook's own.
  Result<Worksheet*> worksheet(size_t i) {
    SheetEntry& e = sheets[i];
    // Clone the shared parse so writes stay in this workbook.
    if (e.ws && !e.own) {
      e.ws = std::make_shared<Worksheet>(*e.ws);
      e.own = true;
    }
    return parsed_worksheet(i);
  }

  // The first ASCII case-insensitive match wins.
  std::optional<size_t> sheet_by_name(std::string_view name) const {
    for (size_t i = 0; i < sheets.size(); ++i)
      if (text::ascii_iequals(sheets[i].name, name)) return i;
    return std::nullopt;
  }

  // Writes one definition's cells; returns the number written, adds reasons to detail.
  size_t write_definition(const DefinedName& def, const CellValue& value, std::string& detail) {
    auto note = [&](const std::string& s) { detail += (detail.empty() ? "" : "; ") + s; };
    auto areas = parse_areas(def.text);
    if (!areas) {
      note(areas.error().message);
      return 0;
    }
    size_t written = 0;
    for (const Area& area : *areas) {
      // An area without a sheet belongs to the definition's own sheet. For a workbook-wide
      // definition, such an area names no sheet.
      std::optional<size_t> sheet = area.sheet.empty() ? def.local : sheet_by_name(area.sheet);
      if (!sheet || *sheet >= sheets.size()) {
        note("reference \"" + def.text + "\" names no sheet of this workbook");
        continue;
      }
      // The limit applies to each area on its own.
      if (area.cell_count() > kMaxCellsPerName) {
        note("reference \"" + def.text + "\" covers more than " + std::to_string(kMaxCellsPerName) + " cells");
        continue;
      }
      auto ws = worksheet(*sheet);
      if (!ws) {
        note(ws.error().message);
        continue;
      }
      // Passed to the sheet so styles are loaded and cloned only when a multi-line text needs a
      // wrapping format.
      auto wrap = [this](std::uint32_t s) { return wrap_style(s); };
      // Row by row over the inclusive area. Rows 1..2 by columns 1..2 write 4 cells, each counted.
      for (std::uint32_t r = area.first.row; r <= area.last.row; ++r)
        for (std::uint32_t c = area.first.col; c <= area.last.col; ++c, ++written)
          (*ws)->write({r, c}, value, wrap);
    }
    return written;
  }

  // Sets fullCalcOnLoad so readers recompute formulas that depend on written cells; a repeated
  // save only sets it again.
  void ask_full_recalc() {
    pugi::xml_node root = book.root();
    pugi::xml_node calc = child_named(root, "calcPr");
    if (!calc) {
      pugi::xml_node after;
      // A new calcPr goes after the last of these elements present, keeping the schema's order;
      // with none present it goes first.
      for (auto local : {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
                         "sheets", "functionGroups", "externalReferences", "definedNames"})
        if (pugi::xml_node n = child_named(root, local)) after = n;
      std::string q = book.qualified("calcPr");
      calc = after ? root.insert_child_after(q.c_str(), after) : root.prepend_child(q.c_str());
    }
    if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
    calc.attribute("fullCalcOnLoad").set_value("1");
  }

  // The calculation chain lists formula cells; written cells may have lost theirs, and a
  // stale chain makes readers repair the file. It is rebuilt on the full recalculation.
  Status drop_calc_chain() {
    // Only the first calcChain relationship is dropped.
    auto it = std::find_if(rels.begin(), rels.end(),
                           [](const Relationship& r) { return ends_with(r.type, "/calcChain"); });
    if (it == rels.end()) return ok_status();
    std::string part = it->part;
    // The next sibling is taken before removal, as the removed node can no longer be walked from.
    for (pugi::xml_node r = book_rels->root().first_child(); r;) {
      pugi::xml_node next = r.next_sibling();
      if (std::string_view(r.attribute("Id").value()) == it->id) book_rels->root().remove_child(r);
      r = next;
    }
    rels.erase(it);
    pkg.replace(book_rels->name(), book_rels->serialize());
    // An external target has no part to remove.
    if (!part.empty()) {
      pkg.remove(part);
      // The chain's override in the content types goes too, matched without the leading slash and
      // without regard to case. If that part fails to load, it is left as it is.
      if (auto types = load_part(pkg, "[Content_Types].xml")) {
        for (pugi::xml_node o = types->root().first_child(); o;) {
          pugi::xml_node next = o.next_sibling();
          std::string_view pn = o.attribute("PartName").value();
          if (!pn.empty() && text::ascii_iequals(pn.substr(pn.front() == '/' ? 1 : 0), part)) types->root().remove_child(o);
          o = next;
        }
        pkg.replace(types->name(), types->serialize());
      }
    }
    return ok_status();
  }
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, since destroying the unique_ptr needs its full type.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

// Only sheets with a part are parsed; errors are dropped here.
void Workbook::parse_all() {
  Impl& m = *impl_;
  for (size_t i = 0; i < m.sheets.size(); ++i)
    if (!m.sheets[i].part.empty()) (void)m.parsed_worksheet(i);
  m.load_styles();
}

Result<Workbook> Workbook::copy() const {
  const Impl& m = *impl_;
  auto pkg = m.pkg.copy();
  if (!pkg) return pkg.error();
  auto impl = std::make_unique<Impl>(std::move(*pkg), m.book);
  impl->book_rels = m.book_rels;
  impl->rels = m.rels;
  impl->names = m.names;
  impl->styles_part = m.styles_part;
  // styles_tried is carried over so the copy does not try to load the styles again.
  impl->styles_tried = m.styles_tried;
  impl->report = m.report;
  // Written parts are this workbook's changes: the copy gets its own of those at once.
  if (m.styles && m.styles->changed()) {
    impl->styles = std::make_shared<Styles>(*m.styles);
  } else {
    impl->styles = m.styles;
    // With no parsed styles nothing is shared, so the copy counts as owning.
    impl->styles_own = !m.styles;
  }
  for (const SheetEntry& e : m.sheets) {
    // Changed sheets are cloned. Unchanged parses are shared and marked not own, so the copy
    // clones them on its first write. Unparsed entries (!e.ws) count as own and parse into their
    // own.
    if (e.ws && e.ws->changed())
      impl->sheets.push_back(SheetEntry{e.name, e.part, std::make_shared<Worksheet>(*e.ws), true});
    else
      impl->sheets.push_back(SheetEntry{e.name, e.part, e.ws, !e.ws});
  }
  return Workbook(std::move(impl));
}

Result<Workbook> Workbook::open(const fs::path& path, const ConvertOptions& convert_options) {
  auto format = detect_format(path);
  if (!format) return format.error();
  std::optional<Package> opened;
  if (*format == Format::xlsx) {
    auto p = Package::open(path);
    if (!p) return p.error();
    opened.emplace(std::move(*p));
  } else {
    // Other formats are converted into a scratch folder that is removed when this block ends.
    auto scratch = ScratchDir::make("vexra-sheet-");
    if (!scratch) return scratch.error();
    fs::path xlsx = scratch->path() / "book.xlsx";
    if (Status st = convert(path, Format::xlsx, xlsx, convert_options); !st) return st.error();
    auto p = Package::open(xlsx);
    if (!p) return p.error();
    opened.emplace(std::move(*p));
  }
  Package& pkg = *opened;
  const std::string where = path.string() + ": ";

  // Default when the root relationships are missing or name no officeDocument; the last such
  // relationship wins.
  std::string book_part = "xl/workbook.xml";
  if (auto root_rels = load_part(pkg, "_rels/.rels")) {
    for (pugi::xml_node r = root_rels->root().first_child(); r; r = r.next_sibling())
      if (ends_with(r.attribute("Type").value(), "/officeDocument"))
        book_part = resolve_part("", r.attribute("Target").value());
  }
  // Checked before loading so that an archive with no workbook part gets a clear message.
  if (!pkg.has(book_part))
    return Error(Errc::parse, where + "not a workbook: the archive has no workbook part (" + book_part + ")");
  auto book = load_part(pkg, book_part);
  if (!book) return Error(book.error().code, where + book.error().message);
  if (local_name(book->root().name()) != "workbook")
    return Error(Errc::parse, where + "part " + book_part + " is not a workbook");

  auto impl = std::make_unique<Impl>(std::move(pkg), std::move(*book));
  std::map<std::string, Relationship> by_id;
  // A missing relationships part is allowed, and the sheets then get no parts; any other error
  // fails the open.
  if (auto rels = load_part(impl->pkg, rels_part_of(book_part))) {
    for (pugi::xml_node r = rels->root().first_child(); r; r = r.next_sibling()) {
      if (r.type() != pugi::node_element) continue;
      // External targets keep an empty part.
      Relationship rel{r.attribute("Id").value(), r.attribute("Type").value(), ""};
      if (!text::ascii_iequals(r.attribute("TargetMode").value(), "External"))
        rel.part = resolve_part(book_part, r.attribute("Target").value());
      // The last styles relationship gives the styles part.
      if (ends_with(rel.type, "/styles")) impl->styles_part = rel.part;
      by_id[rel.id] = rel;
      impl->rels.push_back(rel);
    }
    impl->book_rels.emplace(std::move(*rels));
  } else if (rels.error().code != Errc::not_found) {
    return Error(rels.error().code, where + rels.error().message);
  }

  pugi::xml_node root = impl->book.root();
  // child_named gives the first sheet element; its later siblings are scanned, skipping anything
  // that is not a sheet.
  for (pugi::xml_node s = child_named(child_named(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element || local_name(s.name()) != "sheet") continue;
    SheetEntry e;
    e.name = s.attribute("name").value();
    auto rel = by_id.find(attr_named(s, "id").value());
    // Only a worksheet relationship whose part exists gives the sheet a part; chart sheets and
    // broken links stay without one.
    if (rel != by_id.end() && ends_with(rel->second.type, "/worksheet") && impl->pkg.has(rel->second.part))
      e.part = rel->second.part;
    impl->sheets.push_back(std::move(e));
  }
  if (impl->sheets.empty()) return Error(Errc::parse, where + "the workbook lists no sheets");

  for (pugi::xml_node d = child_named(child_named(root, "definedNames"), "definedName"); d; d = d.next_sibling()) {
    if (d.type() != pugi::node_element || local_name(d.name()) != "definedName") continue;
    DefinedName def{d.attribute("name").value(), std::nullopt, d.child_value()};
    // Without localSheetId the name is workbook-wide.
    if (pugi::xml_attribute l = d.attribute("localSheetId")) def.local = l.as_uint();
    impl->names.push_back(std::move(def));
  }
  return Workbook(std::move(impl));
}

// Example: with three sheets, own definitions on sheets 0 and 2, and a workbook-wide one, both own
// ones are written. The wide one is written too, as sheet 1 has none. Had every sheet its own, the
// wide one would be skipped.
NameOutcome Workbook::set_name(std::string_view name, std::string_view value) {
  Impl& m = *impl_;
  NameOutcome out;
  out.name = std::string(name);
  std::vector<const DefinedName*> global, locals;
  std::vector<bool> has_local(m.sheets.size(), false);
  for (const DefinedName& d : m.names) {
    // An empty name matches nothing, so it ends as missing.
    if (name.empty() || !text::ascii_iequals(d.name, name)) continue;
    if (d.local) {
      locals.push_back(&d);
      // A localSheetId past the sheet list marks no sheet.
      if (*d.local < has_local.size()) has_local[*d.local] = true;
    } else {
      global.push_back(&d);
    }
  }
  if (global.empty() && locals.empty()) {
    out.status = NameOutcome::Status::missing;
    out.detail = "the workbook has no name \"" + out.name + "\"";
  } else {
    CellValue cv = make_cell_value(value);
    std::vector<const DefinedName*> chosen = locals;
    // The workbook-wide definition serves every sheet without one of its own.
    bool any_sheet_without_local = std::find(has_local.begin(), has_local.end(), false) != has_local.end();
    if (any_sheet_without_local) chosen.insert(chosen.end(), global.begin(), global.end());
    for (const DefinedName* d : chosen) out.cells += m.write_definition(*d, cv, out.detail);
    if (cv.truncated)
      out.detail += std::string(out.detail.empty() ? "" : "; ") + "value cut to " +
                    std::to_string(kMaxCellText) + " characters";
    // A name that exists but yields no cell is unusable.
    out.status = out.cells > 0 ? NameOutcome::Status::written : NameOutcome::Status::unusable;
  }
  (out.status == NameOutcome::Status::written ? m.report.written : m.report.missing).push_back(out.name);
  m.report.outcomes.push_back(out);
  return out;
}

// calcPr is set before the workbook part is serialized so that the change reaches the package.
// Only changed sheets and styles are written back.
Status Workbook::save(const fs::path& path, files::Sync sync) {
  Impl& m = *impl_;
  m.ask_full_recalc();
  // Without a relationships part there is no chain to find.
  if (m.book_rels) VEXRA_TRY(m.drop_calc_chain());
  m.pkg.replace(m.book.name(), m.book.serialize());
  for (SheetEntry& e : m.sheets)
    if (e.ws && e.ws->changed()) m.pkg.replace(e.ws->part_name(), e.ws->serialize());
  if (m.styles && m.styles->changed()) m.pkg.replace(m.styles->part_name(), m.styles->serialize());
  return m.pkg.save(path, sync);
}

Status Workbook::save(const fs::path& path, Format format, const ConvertOptions& convert_options, files::Sync sync) {
  if (format == Format::xlsx) return save(path, sync);
  // The converter is checked before any work, so a missing one fails early.
  VEXRA_TRY(converter_ready(convert_options, std::string("save ") + extension_of(format) + " " + path.string()));
  auto scratch = ScratchDir::make("vexra-sheet-");
  if (!scratch) return scratch.error();
  fs::path xlsx = scratch->path() / "filled.xlsx";
  // Saved with the default durability. The scratch folder and this file go when the function
  // returns.
  VEXRA_TRY(save(xlsx));
  return convert(xlsx, format, path, convert_options);
}

const FillReport& Workbook::report() const { return impl_->report; }

std::vector<std::string> Workbook::sheet_names() const {
  std::vector<std::string> out;
  // In the order the workbook part lists them, chart sheets included.
  for (const auto& s : impl_->sheets) out.push_back(s.name);
  return out;
}

}  // namespace vexra::platform::sheet
