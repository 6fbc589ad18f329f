// Hostile values through every field a sender controls, on both stacks: SQL metacharacters,
// wildcards, NUL, CR/LF, a megabyte, bytes that are not UTF-8 and path names. Each value goes
// into one detail-file mail and one form-file mail. Whatever it is, the mail is filed (or
// stays in the Inbox with an error line), the register keeps its tables and exactly the rows
// the mail should add, a value is stored as sent or in its cleaned or clipped form, and no
// file lands outside the storage and work folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "app/assembly.h"
#include "intake/field_text.h"
#include "intake/submissions.h"
#include "intake_road_site.h"
#include "mail/mailbox_check.h"
#include "platform/text/case.h"
#include "platform/text/charset.h"

namespace vexra::intake {
namespace {

namespace fs = std::filesystem;
using platform::text::to_upper;
using testing::MailPart;
using testing::Stack;

struct Hostile {
  const char* what;
  std::string value;
};

const std::vector<Hostile>& hostile_values() {
  static const std::vector<Hostile> values = {
      {"quote", "O'Brien"},
      {"injection", "';DROP TABLE NEWMAIN;--"},
      {"double quote", "say \"hi\" now"},
      {"percent", "100%"},
      {"underscore", "a_b_"},
      {"backslash", "a\\b"},
      {"NUL inside", std::string("a\0b", 3)},
      {"CR LF", "a\r\nb"},
      {"lone CR", "a\rb"},
      {"1 MB", std::string(1u << 20, 'm')},
      {"invalid UTF-8", "a\xff\xfe" "b"},
      {"truncated UTF-8", "ab\xe2\x82"},
      {"path", "../../etc/x"},
  };
  return values;
}

bool has_any(const std::string& s, std::string_view chars) { return s.find_first_of(chars) != std::string::npos; }
bool is_ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Fits a header line as it stands: short, printable ASCII.
bool header_safe(const std::string& v) {
  return v.size() < 100 && is_ascii(v) && std::none_of(v.begin(), v.end(), [](char c) { return c < 0x20; });
}

// The visible ASCII of a text: what survives every documented cleaning, repair or clipping
// in the same order, so that a stored value can be held against the sent one.
std::string visible(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c > 0x20 && c < 0x7f) out += c;
  return out;
}

std::string base64_line(const std::string& in) {
  std::string wrapped = testing::base64(in), out;
  for (char c : wrapped)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// RFC 2231 value: any bytes, percent-encoded.
std::string rfc2231(const std::string& v) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "UTF-8''";
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') out += static_cast<char>(c);
    else out += {'%', hex[c >> 4], hex[c & 15]};
  }
  return out;
}

std::string quoted_local_part(const std::string& v) {
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A mail whose display name, address and attachment names carry anything.
std::string hostile_mail(const std::string& subject, const std::string& value, const std::vector<MailPart>& parts) {
  const std::string address = header_safe(value) ? quoted_local_part(value) + "@example.org" : "h@example.org";
  std::string m = "From: =?UTF-8?B?" + base64_line(value) + "?= <" + address + ">\r\nTo: subs@council.example\r\n"
                  "Subject: " + subject + "\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed; boundary=\"part-b\"\r\n\r\n"
                  "--part-b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n";
  for (const auto& p : parts) {
    m += "--part-b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename*=" + rfc2231(p.name) + "\r\n\r\n" + testing::base64(p.data);
  }
  return m + "--part-b--\r\n";
}

// One item of the detail file or list: quoted where it holds a separator.
std::string csv_item(const std::string& v) {
  return has_any(v, ",\r\n") && v.find('"') == std::string::npos ? "\"" + v + "\"" : v;
}

std::string xml_escaped(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

class HostileValuesTest : public testing::RoadSite {
 protected:
  void SetUp() override {
    RoadSite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The site address and a listed register value also reach register columns.
    exec("VEXRA", "SUBMAP", "UPDATE {T} SET \"DVFIELD\" = ? WHERE \"FIELDNAME\" = ?", {"DVUSER2", "SiteAddress"});
    insert("VEXRA", "ATTACHMAP", {{"FIELDNO", 5}, {"SYSFIELD", ""}, {"DVFIELD", "DVUSER3"}});
    auto& s = f_.server;
    s.store.SubFieldMap.clear();
    s.store.AttachFieldMap.clear();
    store::LoadSubFields(s, s.store.SubFieldMap);
    store::LoadAttachFields(s, s.store.AttachFieldMap);
    ASSERT_EQ(s.store.AttachFieldMap.size(), 6u);
  }

  std::set<fs::path> files_now() {
    std::set<fs::path> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(f_.dir.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file()) out.insert(it->path());
    }
    return out;
  }

  // New files lie in the project's storage, the submissions' work folders, the mail folders
  // or the logs.
  void expect_files_inside(const std::set<fs::path>& before) {
    const std::vector<fs::path> roots = {storage_, f_.dir / "temp" / "VEXRA", maildir_, f_.dir / "outbox",
                                         f_.local(), f_.central()};
    for (const auto& p : files_now()) {
      if (before.count(p)) continue;
      const std::string text = p.lexically_normal().string();
      bool inside = std::any_of(roots.begin(), roots.end(), [&](const fs::path& r) {
        return text.rfind(r.lexically_normal().string() + "/", 0) == 0;
      });
      EXPECT_TRUE(inside) << "file outside the storage and work folders: " << p;
    }
  }

  // One mail through the check: it is filed, or left in the Inbox with an error line.
  // Returns whether it was filed as a success.
  bool run_mail(const std::string& raw) {
    const std::size_t ok = count_in(kSuccessFolder), bad = count_in(kFailureFolder);
    const auto before = files_now();
    const auto error_lines = [this] {
      return std::count_if(f_.host.verbose.begin(), f_.host.verbose.end(),
                           [](const std::string& l) { return l.find("\tER:") != std::string::npos; });
    };
    const auto errors_before = error_lines();
    deliver(raw);
    mail::subCheckMailBox(f_.server, "SUBMISSION", app::mail_handlers(f_.server));
    expect_files_inside(before);
    const bool success = count_in(kSuccessFolder) == ok + 1;
    const bool failure = count_in(kFailureFolder) == bad + 1;
    const std::size_t inbox = count_in("INBOX");
    EXPECT_TRUE((success && inbox == 0) || (failure && inbox == 0) || (inbox == 1 && error_lines() > errors_before))
        << "the mail was lost or filed twice";
    return success;
  }

  // The stored text is the sent one after the field's cleaning, or a start of it when the
  // column cut it; never emptied.
  void expect_stored(const std::string& field, const std::string& stored, const std::string& cleaned,
                     bool upper = false) {
    std::string want = visible(cleaned), got = visible(stored);
    if (upper) want = to_upper(want);
    if (got.empty() && cleaned.find('\0') != std::string::npos) return;  // a text with a NUL is unusable
    EXPECT_FALSE(want.empty() != got.empty()) << field << ": stored \"" << stored.substr(0, 80) << "\"";
    EXPECT_EQ(want.substr(0, got.size()), got) << field << " is not the sent value";
    if (cleaned.size() < 5) {
      EXPECT_EQ(got, want) << field;  // short enough for every column
    }
  }

  platform::db::Rows register_rows(const std::string& sub_id) {
    return rows("MAIN", "NEWMAIN", "\"DVUSER1\" = ? ORDER BY \"UI\"", {sub_id});
  }

  int sub_no_ = 0;
  std::size_t register_total_ = 0;  // rows every mail so far should have added

  // The register and the submission log hold what the mails added, nothing else, nothing less.
  void expect_register_total(std::size_t added) {
    register_total_ += added;
    EXPECT_EQ(rows("MAIN", "NEWMAIN").size(), register_total_) << "register rows in all";
    EXPECT_EQ(rows("VEXRA", "SUBMISSIONLOG").size(), static_cast<std::size_t>(sub_no_));
  }
};

// The detail file and attachment list road: every item of both files, the attachment names,
// the tag, the sender's name and address.
TEST_P(HostileValuesTest, DetailFileAndListFieldsKeepTheirValues) {
  int n = 0;
  for (const auto& [what, v] : hostile_values()) {
    SCOPED_TRACE(what);
    ++n;
    const std::string tag = "{H" + std::to_string(n) + (header_safe(v) && !has_any(v, "/\\{}") ? v : "") + "}";
    const std::string named = v + ".PDF";
    const std::string csv = csv_item(v) + "," + csv_item(v) + "," + csv_item(v) + "," + csv_item("AB1 " + v) + "\r\n";
    const std::string inv = "PLAN1.PDF," + csv_item("1" + v) + "," + csv_item(v) + "," + csv_item(v) + "," + csv_item(v) +
                            "," + csv_item(v) + "\r\n" + csv_item(named) + ",2,01,A,Named,x\r\n";
    const bool filed = run_mail(hostile_mail(tag + " plans", v,
                                             {{tag + ".CSV", csv}, {tag + ".INV", inv}, {"PLAN1.PDF", "%PDF-1.4 one"},
                                              {named, "%PDF-1.4 two"}}));
    const std::string sub = "SUB" + std::to_string(++sub_no_);
    // The list is read in the legacy code page, the name in the header as UTF-8: a name with
    // bytes outside ASCII reads differently, and the listed document is not carried.
    if (!is_ascii(named)) {
      EXPECT_FALSE(filed);
      bool reason = false;
      for (const auto& r : rows("VEXRA", "ERRORLOG", "\"SUBID\" = ?", {sub}))
        reason |= r.text("ERRORDESCRIPTION").find("not carried by the mail") != std::string::npos;
      EXPECT_TRUE(reason);
      expect_register_total(0);
      continue;
    }
    ASSERT_TRUE(filed) << "the mail was not registered";

    auto log = rows("VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {sub});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text("LGPREF"), to_upper(tag));
    const std::string text_form = clean_field_value(v, false, true);
    expect_stored("ApplicantName as sender", log[0].text("MailFrom"), text_form);
    EXPECT_EQ(log[0].text("MailAddress"), "SMTP:");  // no address: no mail goes to it

    auto details = rows("VEXRA", "SUBDETAILS", "\"SUBID\" = ?", {sub});
    ASSERT_EQ(details.size(), 1u);
    expect_stored("ApplicantName", details[0].text("APPNAME"), text_form);
    expect_stored("SitePostcode", details[0].text("LOC_POSTCODE"), clean_field_value("AB1 " + v, false, true));

    // The listed name is cleaned as the received one is: the named document is always filed.
    auto docs = register_rows(sub);
    // A document number that holds a NUL is unusable: that document is reported, not filed.
    const bool first = v.find('\0') == std::string::npos;
    ASSERT_EQ(docs.size(), 2u + first) << "register rows";
    EXPECT_EQ(rows("VEXRA", "ATTACHLOG", "\"SUBID\" = ?", {sub}).size(), 1u + first) << "attachment log rows";
    expect_stored("SiteAddress", docs[0].text("DVUSER2"), text_form);
    if (!first) {
      EXPECT_FALSE(rows("VEXRA", "ERRORLOG", "\"SUBID\" = ?", {sub}).empty()) << "unfiled document not reported";
      expect_register_total(docs.size());
      continue;
    }
    const auto& d = docs[1];
    expect_stored("document number", d.text("DWGNO"), sub + "-1-1" + clean_field_value(v, true, true) + "/" + clean_field_value(v, true, true), true);
    expect_stored("sheet", d.text("SHEETNO"), clean_field_value(v, true, true), true);
    expect_stored("revision", d.text("REVDESCRIPTION"), clean_field_value(v, true, true), true);
    expect_stored("title", d.text("TITLE"), text_form);
    expect_stored("listed register value", d.text("DVUSER3"), text_form);
    EXPECT_EQ(docs[2].text("TITLE"), "Named");
    expect_register_total(docs.size());
  }
}

// The form file road: every child of Details and of a Document.
TEST_P(HostileValuesTest, FormFileFieldsKeepTheirValues) {
  int n = 0;
  for (const auto& [what, v] : hostile_values()) {
    SCOPED_TRACE(what);
    const std::string tag = "{X" + std::to_string(++n) + "}";
    const std::string x = xml_escaped(v);
    const std::string xml =
        "<?xml version='1.0' encoding='UTF-8'?><Form><Details><ApplicantName>" + x + "</ApplicantName><ApplicantEmail>" +
        x + "</ApplicantEmail><SiteAddress>" + x + "</SiteAddress><SitePostcode>AB1 " + x +
        "</SitePostcode></Details><Documents><Document><FileName>PLAN1.PDF</FileName><DrawingNumber>1" + x +
        "</DrawingNumber><RevisionNumber>" + x + "</RevisionNumber><SheetNumber>" + x + "</SheetNumber><Description>" +
        x + "</Description></Document></Documents></Form>";
    const bool filed = run_mail(hostile_mail(tag, v, {{tag + ".XML", xml}, {"PLAN1.PDF", "%PDF-1.4 one"}}));
    const std::string sub = "SUB" + std::to_string(++sub_no_);
    // Text XML cannot carry is refused with the whole file, reported.
    const bool well_formed = v.find('\0') == std::string::npos && is_ascii(v);
    if (!filed) {
      EXPECT_FALSE(well_formed) << "the form file was refused";
      EXPECT_FALSE(rows("VEXRA", "ERRORLOG", "\"SUBID\" = ?", {sub}).empty());
      EXPECT_TRUE(register_rows(sub).empty());
      expect_register_total(0);
      continue;
    }
    auto log = rows("VEXRA", "SUBMISSIONLOG", "\"SUBID\" = ?", {sub});
    ASSERT_EQ(log.size(), 1u);
    // An XML parser reads every line end as a line feed.
    std::string read = v;
    for (std::size_t p = 0; (p = read.find('\r', p)) != std::string::npos;)
      read.replace(p, read.compare(p, 2, "\r\n") == 0 ? 2 : 1, "\n");
    const std::string text_form = clean_field_value(read, false, false);
    expect_stored("ApplicantName as sender", log[0].text("MailFrom"), text_form);
    auto details = rows("VEXRA", "SUBDETAILS", "\"SUBID\" = ?", {sub});
    ASSERT_EQ(details.size(), 1u);
    expect_stored("ApplicantName", details[0].text("APPNAME"), text_form);
    expect_stored("SitePostcode", details[0].text("LOC_POSTCODE"), clean_field_value("AB1 " + read, false, false));

    auto docs = register_rows(sub);
    ASSERT_EQ(docs.size(), 2u) << "register rows";
    expect_stored("SiteAddress", docs[0].text("DVUSER2"), text_form);
    const std::string key_form = clean_field_value(read, true, true);
    expect_stored("DrawingNumber", docs[1].text("DWGNO"), sub + "-1-1" + key_form + "/" + key_form, true);
    expect_stored("SheetNumber", docs[1].text("SHEETNO"), key_form);
    expect_stored("RevisionNumber", docs[1].text("REVDESCRIPTION"), key_form, true);
    expect_stored("Description", docs[1].text("TITLE"), key_form);
    expect_register_total(docs.size());
  }
}

// A form file whose encoding label is no plain charset name ("UTF 8" lost its hyphen) is read
// in the legacy code page, so both databases take what it holds.
TEST_P(HostileValuesTest, FormFileWithAnOddEncodingLabelIsReadInTheLegacyCodePage) {
  const std::string sent = "Ren\xE9 \xED\xA0\x80";                         // no UTF-8: a surrogate's bytes
  const std::string read = "Ren\xC3\xA9 \xC3\xAD\xC2\xA0\xE2\x82\xAC";  // as windows-1252 gives them
  // A column may clip the text (APPNAME holds five characters), never between the bytes of one.
  auto expect_start_of = [](const std::string& field, const std::string& stored, const std::string& whole) {
    EXPECT_GE(stored.size(), 6u) << field << ": \"" << stored << "\"";  // "Ren\xC3\xA9" at least
    EXPECT_TRUE(platform::text::is_valid_utf8(stored)) << field;
    EXPECT_EQ(whole.substr(0, stored.size()), stored) << field;
  };
  int n = 0;
  for (const std::string label : {"UTF 8", "UTF\xFF" "8", "utf-8//IGNORE", "x-no-such"}) {
    SCOPED_TRACE(label);
    const std::string tag = "{E" + std::to_string(++n) + "}";
    const std::string xml = "<?xml version='1.0' encoding='" + label + "'?><Form><Details><ApplicantName>" + sent +
                            "</ApplicantName><SitePostcode>AB1 2CD</SitePostcode></Details><Documents><Document>"
                            "<FileName>PLAN1.PDF</FileName><DrawingNumber>1</DrawingNumber><Description>" + sent +
                            "</Description></Document></Documents></Form>";
    ASSERT_TRUE(run_mail(hostile_mail(tag, "Jo", {{tag + ".XML", xml}, {"PLAN1.PDF", "%PDF-1.4 one"}})));
    const std::string sub = "SUB" + std::to_string(++sub_no_);
    auto details = rows("VEXRA", "SUBDETAILS", "\"SUBID\" = ?", {sub});
    ASSERT_EQ(details.size(), 1u);
    expect_start_of("ApplicantName", details[0].text("APPNAME"), clean_field_value(read, false, false));
    auto docs = register_rows(sub);
    ASSERT_EQ(docs.size(), 2u);
    expect_start_of("Description", docs[1].text("TITLE"), clean_field_value(read, true, true));
    expect_register_total(docs.size());
  }
}

// A drawing sent x-uuencoded: decoded whole though its lines lost their trailing blanks on
// the way, or, cut short, an error that fails the mail with nothing filed. A name whose
// encoded word decodes to a line break still matches its list entry.
TEST_P(HostileValuesTest, UuencodedDrawingsAndNamesWithLineBreaks) {
  const std::string pdf = "%PDF-1.4\n" + std::string(40, '\0') + "%%EOF";
  const std::string whole = "begin 644 PLAN1.PDF\r\nM)5!$1BTQ+C0*\r\n)     \"4E14]&\r\n \r\nend\r\n";
  const std::string cut = "begin 644 PLAN1.PDF\r\nM)5!$1BTQ+C0*\r\n";
  struct Case {
    const char* what;
    std::string name;
    std::string body;
    bool filed;
  } cases[] = {
      {"whole", "PLAN1.PDF", whole, true},
      {"cut short", "PLAN1.PDF", cut, false},
      {"line break in the name", "=?utf-8?q?PLAN=0D=0A1.PDF?=", whole, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = "{U" + std::to_string(++n) + "}";
    const std::string xml =
        "<?xml version='1.0'?><Form><Details><ApplicantName>Jo</ApplicantName><SitePostcode>AB1 2CD</SitePostcode>"
        "</Details><Documents><Document>"
        "<FileName>PLAN1.PDF</FileName><DrawingNumber>1</DrawingNumber></Document></Documents></Form>";
    std::string raw = hostile_mail(tag, "Jo", {{tag + ".XML", xml}});
    raw.insert(raw.rfind("--part-b--"), "--part-b\r\nContent-Type: application/pdf\r\n"
                                        "Content-Transfer-Encoding: x-uuencode\r\nContent-Disposition: attachment; "
                                        "filename=\"" + c.name + "\"\r\n\r\n" + c.body);
    const auto before = files_now();
    EXPECT_EQ(run_mail(raw), c.filed);
    const std::string sub = "SUB" + std::to_string(++sub_no_);
    auto docs = register_rows(sub);
    std::size_t stored = 0;
    for (const auto& p : files_now()) {
      if (!before.count(p) && p.string().rfind(storage_.string() + "/", 0) == 0 && testing::read_file(p) == pdf) ++stored;
    }
    if (!c.filed) {
      EXPECT_TRUE(logged("\"PLAN1.PDF\" does not decode whole"));
      EXPECT_TRUE(docs.empty());
      EXPECT_EQ(stored, 0u);
      expect_register_total(0);
      continue;
    }
    EXPECT_EQ(docs.size(), 2u);
    EXPECT_EQ(stored, 1u) << "the drawing is stored as sent";
    expect_register_total(docs.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Stacks, HostileValuesTest, ::testing::Values(Stack::local, Stack::servers),
                         [](const auto& info) { return info.param == Stack::local ? "MaildirSQLite" : "ImapPostgreSQL"; });

}  // namespace
}  // namespace vexra::intake
