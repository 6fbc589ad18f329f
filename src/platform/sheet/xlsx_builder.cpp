/*
 * Builds a minimal .xlsx package in memory and then writes it as a zip archive. Sheet i of the
 * book becomes xl/worksheets/sheet{i+1}.xml, with a matching content-type override, a workbook
 * relationship rId{i+1} and a sheetId. The styles part and the optional calculation chain use the
 * ids rIdS and rIdC, so they stay clear of the numbered ones. Only sheet names and defined names
 * are escaped here. The rows XML and the cellXfs XML are inserted as given.
 */
#include "platform/sheet/xlsx_builder.h"

#include <zip.h>

#include <pugixml.hpp>

#include <sstream>

namespace vexra::platform::sheet {

namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

// Lets pugixml escape the value, then cuts off the fixed wrapper. format_raw drops indentation and
// the newline, and format_no_declaration drops the declaration, so the output is exactly <a
// v="..."/>. The 6 bytes of <a v=" and the 3 of "/> are removed: for x&y the 16-byte <a
// v="x&amp;y"/> gives substr(6, 7), x&amp;y.
std::string escape_attr(const std::string& s) {
  pugi::xml_document d;
  d.append_child("a").append_attribute("v").set_value(s.c_str());
  std::ostringstream o;
  d.save(o, "", pugi::format_raw | pugi::format_no_declaration);
  std::string x = o.str();  // <a v="..."/>
  return x.substr(6, x.size() - 9);
}

// Escapes element text the same way; the output is <a>...</a>, whose 3 leading and 4 trailing
// bytes are cut.
std::string escape_text(const std::string& s) {
  // An empty text is saved as <a/>, which the slicing below would turn into "/>", so it returns
  // early.
  if (s.empty()) return s;
  pugi::xml_document d;
  d.append_child("a").text().set(s.c_str());
  std::ostringstream o;
  d.save(o, "", pugi::format_raw | pugi::format_no_declaration);
  std::string x = o.str();  // <a>...</a>
  return x.substr(3, x.size() - 7);
}

}  // namespace

Status write_xlsx(const std::filesystem::path& path, const BuilderBook& book) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::string types =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)";
  std::string rels = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns=")") +
                     kPkgRel + R"(">)";
  std::string sheets;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    types += R"(<Override PartName="/xl/worksheets/sheet)" + n +
             R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    rels += R"(<Relationship Id="rId)" + n + R"(" Type=")" + kRel + R"(/worksheet" Target="worksheets/sheet)" + n + R"(.xml"/>)";
    // The r: prefix here relies on the xmlns:r declaration written on the workbook element below.
    sheets += R"(<sheet name=")" + escape_attr(book.sheets[i].name) + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + R"("/>)";
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                       std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns=")") +
                           kMain + R"(" xmlns:r=")" + kRel + R"("><dimension ref="A1"/><sheetData>)" +
                           book.sheets[i].rows + "</sheetData></worksheet>");
  }
  rels += R"(<Relationship Id="rIdS" Type=")" + std::string(kRel) + R"(/styles" Target="styles.xml"/>)";
  // The chain's part, content type and relationship are added together, so with calc_chain off
  // none of them appears.
  if (book.calc_chain) {
    types += R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)";
    rels += R"(<Relationship Id="rIdC" Type=")" + std::string(kRel) + R"(/calcChain" Target="calcChain.xml"/>)";
    parts.emplace_back("xl/calcChain.xml", std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><calcChain xmlns=")") +
                                               kMain + R"("><c r="A1" i="1"/></calcChain>)");
  }
  rels += "</Relationships>";
  types += "</Types>";
  std::string names;
  for (const auto& nm : book.names) {
    names += R"(<definedName name=")" + escape_attr(nm.name) + '"';
    if (nm.local) names += R"( localSheetId=")" + std::to_string(*nm.local) + '"';
    names += ">" + escape_text(nm.ref) + "</definedName>";
  }
  // When there are no names, definedNames is left out entirely rather than written empty.
  std::string workbook = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns=")") +
                         kMain + R"(" xmlns:r=")" + kRel + R"("><sheets>)" + sheets + "</sheets>" +
                         (names.empty() ? "" : "<definedNames>" + names + "</definedNames>") +
                         R"(<calcPr calcId="191029"/></workbook>)";
  // Font 0 is regular and font 1 is bold, matching the default cell_xfs. cellXfs gets no count
  // attribute, so any number of xf entries can be passed in.
  std::string styles = std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet xmlns=")") + kMain +
                       R"("><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
                       R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
                       R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
                       R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
                       R"(<cellXfs>)" + book.cell_xfs + R"(</cellXfs></styleSheet>)";
  parts.emplace_back("[Content_Types].xml", types);
  parts.emplace_back("_rels/.rels", std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns=")") +
                                        kPkgRel + R"("><Relationship Id="rId1" Type=")" + kRel +
                                        R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  parts.emplace_back("xl/workbook.xml", workbook);
  parts.emplace_back("xl/_rels/workbook.xml.rels", rels);
  parts.emplace_back("xl/styles.xml", styles);

  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return Error(Errc::io, "cannot create " + path.string());
  for (const auto& [name, data] : parts) {
    // With the last argument 0, libzip neither frees nor copies the buffer, and it reads the
    // buffer only at zip_close. The strings in parts therefore stay alive until then.
    zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
    if (!s || zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      // A source that zip_file_add refused still belongs to the caller. zip_discard then drops the
      // archive without writing it.
      if (s) zip_source_free(s);
      zip_discard(z);
      return Error(Errc::io, "cannot add " + name + " to " + path.string());
    }
  }
  if (zip_close(z) != 0) {
    // A failed zip_close leaves the handle open, so it is discarded here to release it.
    zip_discard(z);
    return Error(Errc::io, "cannot write " + path.string());
  }
  return ok_status();
}

}  // namespace vexra::platform::sheet
