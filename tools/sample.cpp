#include "sample.h"

#include <unistd.h>
#include <zip.h>

#include <array>
#include <fstream>
#include <optional>
#include <random>
#include <utility>

#include "core/atomic_file.h"
#include "platform/db/db_keys.h"
#include "platform/db/schema.h"
#include "platform/db/sql.h"
#include "platform/db/sqlite_connection.h"
#include "platform/sheet/xlsx_builder.h"

namespace fs = std::filesystem;

namespace vexra::tools {

namespace db = platform::db;

namespace {

using Row = std::vector<std::pair<std::string, db::Value>>;

// An open SQLite database of the site, by key.
Result<std::unique_ptr<db::Connection>> open_key(const fs::path& root, const std::string& key) {
  const auto* info = db::find_db_key(key);
  if (!info) return Error{Errc::not_found, "no database key " + key};
  const fs::path file = root / (key == "DESKTOP" ? "local" : "data") / std::string(info->file_name);
  return db::open_sqlite(file);
}

Status insert(db::Connection& conn, const std::string& table, const Row& values) {
  std::string names, marks;
  db::Params params;
  for (const auto& [name, value] : values) {
    names += (names.empty() ? "" : ", ") + db::quote_ident(name);
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(value);
  }
  auto r = conn.execute("INSERT INTO " + db::quote_ident(table) + " (" + names + ") VALUES (" + marks + ")", params);
  if (!r) return Error{r.error().code, table + ": " + r.error().message};
  return ok_status();
}

// The row with every other column of the table's one settings row given its neutral value
// (No, 0, empty text, the empty date), which the loaders read as their defaults without
// logging a Null.
Row with_blanks(const std::string& key, const std::string& table, Row row) {
  const db::TableDef* def = db::table_def(key, table);
  if (!def) return row;
  for (const auto& c : def->columns) {
    bool given = false;
    for (const auto& r : row) given = given || db::iequals(r.first, c.name);
    if (given) continue;
    switch (c.type) {
      case db::ColType::flag: row.emplace_back(c.name, false); break;
      case db::ColType::text:
      case db::ColType::memo: row.emplace_back(c.name, std::string()); break;
      case db::ColType::byte:
      case db::ColType::integer:
      case db::ColType::long_int:
      case db::ColType::double_:
      case db::ColType::currency: row.emplace_back(c.name, std::int64_t{0}); break;
      case db::ColType::datetime: row.emplace_back(c.name, db::DateTime::empty_date()); break;
      default: break;
    }
  }
  return row;
}

Status insert_all(db::Connection& conn, const std::string& table, const std::vector<Row>& rows) {
  for (const auto& row : rows) VEXRA_TRY(insert(conn, table, row));
  return ok_status();
}

Status write_templates(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{Errc::io, "cannot make " + dir.string() + ": " + ec.message()};
  platform::sheet::BuilderBook book;
  book.sheets = {{"Form", ""}};
  book.names = {{"ApplicantName", "Form!$A$1", std::nullopt},
                {"AppNo", "Form!$B$1", std::nullopt},
                {"Attachments", "Form!$C$1", std::nullopt}};
  VEXRA_TRY(platform::sheet::write_xlsx(dir / "SUBFORM.XLS", book));
  VEXRA_TRY(core::write_file_atomic(
      dir / "receipt.htm",
      "<html><body><p>Dear [D^:RECTO],</p>\n<p>Thank you for your submission [D^:SUBID]. Your receipt "
      "reference is [D^:SUBRECID].</p>\n<p>Vexra Sample Borough, Planning Services</p></body></html>\n"));
  VEXRA_TRY(core::write_file_atomic(
      dir / "tracking.htm",
      "<html><body><p>Dear [D^:RECTO],</p>\n<p>This is the current state of submission [D^:SUBID].</p>\n"
      "<p>Vexra Sample Borough, Planning Services</p></body></html>\n"));
  return ok_status();
}

Status seed_server_db(db::Connection& c, const fs::path& root, const fs::path& templates) {
  const std::string tpl = (templates / "").string();
  VEXRA_TRY(insert_all(c, "EMAILSETTINGS",
                       {{{"MAILTYPE", "SUBMISSIONS"}, {"ENABLED", true}, {"EMAILUSERNAME", "Submissions"},
                         {"EMAILADDRESS", "submissions@vexra.example"}, {"EMAILPASSWORD", ""}, {"CHECKFREQUENCY", 5}},
                        {{"MAILTYPE", "TRACKING"}, {"ENABLED", true}, {"EMAILUSERNAME", "Tracking"},
                         {"EMAILADDRESS", "tracking@vexra.example"}, {"EMAILPASSWORD", ""}, {"CHECKFREQUENCY", 5}},
                        {{"MAILTYPE", "INFORMATION"}, {"ENABLED", true}, {"EMAILUSERNAME", "Information"},
                         {"EMAILADDRESS", "information@vexra.example"}, {"EMAILPASSWORD", ""},
                         {"CHECKFREQUENCY", 5}}}));
  VEXRA_TRY(insert(c, "GENERALSETTINGS",
                   with_blanks("VEXRA", "GENERALSETTINGS", {{"SUBSROOTDIR", (root / "submissions").string()}, {"TEMPDIR", (root / "temp").string()},
                    {"DEFAULTPROJECT", "P1"}, {"SendReceipts", true}, {"ForwardReceiptsTo", ""},
                    {"ReportErrorsTo", ""}, {"ReceiptText", "Your submission [SUBID] has been received."},
                    {"TrackText", "Your submission [SUBID] is being processed."}, {"DvSubIDField", "DVUSER1"},
                    {"VEXRASUBTABLE", "SUBDETAILS"}})));
  // The table the detail fields of each submission are kept in, named by VEXRASUBTABLE.
  auto made = c.execute("CREATE TABLE " + db::quote_ident("SUBDETAILS") +
                        " (\"SUBID\" VARCHAR(50), \"APPNAME\" VARCHAR(100), \"LOC_ADD1\" VARCHAR(100),"
                        " \"LOC_POSTCODE\" VARCHAR(20))");
  if (!made) return made.error();
  std::vector<Row> submap;
  const std::array<std::array<const char*, 3>, 4> fields{{{"ApplicantName", "APPNAME", "APPNAME"},
                                                          {"ApplicantEmail", "APPEMAIL", ""},
                                                          {"SiteAddress", "", "LOC_ADD1"},
                                                          {"SitePostcode", "", "LOC_POSTCODE"}}};
  for (const auto& [name, sys, app] : fields)
    submap.push_back({{"FIELDNO", static_cast<std::int64_t>(submap.size())}, {"FIELDNAME", name},
                      {"SYSFIELD", sys}, {"APPFIELD", app}});
  VEXRA_TRY(insert_all(c, "SUBMAP", submap));
  std::vector<Row> attachmap;
  const std::array<std::array<const char*, 2>, 5> columns{
      {{"FILENAME", ""}, {"DWGNO", ""}, {"SHT", ""}, {"REVD", ""}, {"TITLE", "TITLE"}}};
  for (const auto& [sys, dv] : columns)
    attachmap.push_back({{"FIELDNO", static_cast<std::int64_t>(attachmap.size())}, {"SYSFIELD", sys}, {"DVFIELD", dv}});
  VEXRA_TRY(insert_all(c, "ATTACHMAP", attachmap));
  VEXRA_TRY(insert(c, "DVMAINDEFAULTS",
                   with_blanks("VEXRA", "DVMAINDEFAULTS",
                               {{"CUSTOMER", "Applicant"}, {"DRAWNBY", "Applicant"}, {"USE", "PLANNING"}})));
  VEXRA_TRY(insert(c, "WORKFLOWRULES", {{"ID", 0}, {"FIELDFROM", "SUB"}, {"FIELDNAME", "LOC_POSTCODE"},
                                        {"OPERATOR", "STARTSWITH"}, {"VALUE", "AB1"}, {"PROJECT", "P1"}}));
  return insert_all(
      c, "TEMPLATES",
      {{{"TEMPLATETYPE", "SUBTEMPLATE"}, {"FILENAME", "SUBFORM.XLS"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".XLS"}},
       {{"TEMPLATETYPE", "SUBRECTEMPLATE"}, {"FILENAME", "receipt.htm"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".HTM"}},
       {{"TEMPLATETYPE", "TRACKTEMPLATE"}, {"FILENAME", "tracking.htm"}, {"Path", tpl}, {"TEMPLATEFORMAT", ".HTM"}}});
}

Status seed_register_db(db::Connection& c, const fs::path& storage) {
  std::error_code ec;
  fs::create_directories(storage, ec);
  if (ec) return Error{Errc::io, "cannot make " + storage.string() + ": " + ec.message()};
  VEXRA_TRY(insert(c, "SERVERSETTINGS", with_blanks("MAIN", "SERVERSETTINGS", {{"WORKFLOW", true}})));
  VEXRA_TRY(insert(c, "COUNTERTBL", {{"DNOCOUNT", 100}, {"IssueCount", 1}}));
  VEXRA_TRY(insert(c, "PROJECTBL",
                   {{"Project", "P1"}, {"Path", storage.string()}, {"WORKFLOW", "PLANWF"}, {"ENABLED", true}}));
  VEXRA_TRY(insert(c, "WORKFLOWS", {{"NAME", "PLANWF"}, {"Prepath", "PRE"}, {"Postpath", "POST"}}));
  std::int64_t pos = 0;
  for (const char* state : {"Received", "Validate", "Decide"}) {
    VEXRA_TRY(insert(c, "WORKFLOWPATHS", {{"NAME", "PRE"}, {"StateName", state}, {"StatePos", ++pos},
                                          {"StateSignGroup", "PLANNERS"}, {"AutoUpstate", false}}));
  }
  return ok_status();
}

std::string base64(const std::string& in) {
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::size_t left = in.size() - i;
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (left > 1) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (left > 2) n |= static_cast<unsigned char>(in[i + 2]);
    out += k[n >> 18];
    out += k[(n >> 12) & 63];
    out += left > 1 ? k[(n >> 6) & 63] : '=';
    out += left > 2 ? k[n & 63] : '=';
  }
  std::string wrapped;
  for (std::size_t p = 0; p < out.size(); p += 76) wrapped += out.substr(p, 76) + "\r\n";
  return wrapped;
}

// A zip of one file, as bytes, with a fixed time stamp so the same input gives the same bytes.
Result<std::string> zip_one(const std::string& name, const std::string& data) {
  char path[] = "/tmp/vexra-sample-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return Error{Errc::io, "cannot make a scratch file"};
  ::close(fd);
  auto fail = [&](const std::string& what) {
    ::unlink(path);
    return Error{Errc::io, "cannot zip " + name + ": " + what};
  };
  int err = 0;
  zip_t* z = zip_open(path, ZIP_TRUNCATE, &err);
  if (!z) return fail("open");
  zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
  zip_int64_t idx = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
  if (idx < 0) {
    if (src) zip_source_free(src);
    zip_discard(z);
    return fail("add");
  }
  zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), 1709632800, 0);
  if (zip_close(z) != 0) {
    zip_discard(z);
    return fail("write");
  }
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ::unlink(path);
  return bytes;
}

}  // namespace

Status seed_sample_settings(const fs::path& root) {
  // The databases first: a folder that holds no installation is left as it was.
  auto server_db = open_key(root, "VEXRA");
  VEXRA_TRY(server_db);
  auto main_db = open_key(root, "MAIN");
  VEXRA_TRY(main_db);
  auto desktop = open_key(root, "DESKTOP");
  VEXRA_TRY(desktop);
  const fs::path templates = root / "templates";
  VEXRA_TRY(write_templates(templates));
  // Processed mails are kept in the success and failure folders rather than deleted.
  VEXRA_TRY(core::write_file_atomic(root / "local" / "MAILCLIENT.INI",
                                    "[FILEMESSAGES]=TRUE\n[UNIQUEGUID]=TRUE\n[LOGFILES]=TRUE\n"));
  VEXRA_TRY(seed_server_db(**server_db, root, templates));
  VEXRA_TRY(seed_register_db(**main_db, root / "store" / "P1"));
  return insert(**desktop, "AppsTable", {{"EXT", ".PDF"}, {"TYPE", "VIEW"}, {"AppName", "Reader"}});
}

Result<std::vector<SamplePart>> sample_submission_parts(const std::string& tag, const std::string& applicant,
                                                         const std::string& email, const std::string& postcode) {
  auto zipped = zip_one("DRAWING1.PDF", "%PDF-1.4 site drawing for " + tag + "\n%%EOF\n");
  VEXRA_TRY(zipped);
  return std::vector<SamplePart>{
      {tag + ".CSV", applicant + "," + email + ",1 High Street," + postcode + "\r\n"},
      {tag + ".INV",
       "PLAN1.PDF,101,01,A,Ground floor\r\nPLAN2.PDF,102,01,B,Elevations\r\nDRAWING1.PDF,103,02,A,Site plan\r\n"},
      {"PLAN1.PDF", "%PDF-1.4 ground floor plan for " + tag + "\n%%EOF\n"},
      {"plan2.pdf", "%PDF-1.4 elevations for " + tag + "\n%%EOF\n"},
      {"DRAWING1.ZIP", std::move(*zipped)}};
}

std::string sample_mail(const std::string& from, const std::string& subject, const std::vector<SamplePart>& parts,
                        const std::string& body) {
  std::string m = "From: " + from + "\r\nTo: submissions@vexra.example\r\nSubject: " + subject +
                  "\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
  if (parts.empty()) return m + "Content-Type: text/plain\r\n\r\n" + body + "\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"part-b\"\r\n\r\n--part-b\r\nContent-Type: text/plain\r\n\r\n" +
       body + "\r\n";
  for (const auto& p : parts) {
    m += "--part-b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"" +
         p.name + "\"\r\n\r\n" + base64(p.data);
  }
  return m + "--part-b--\r\n";
}

Result<int> write_sample_mails(const fs::path& maildir, int submissions, unsigned seed) {
  static constexpr std::array<std::pair<const char*, const char*>, 6> people{{{"Jo Bloggs", "jo.bloggs"},
                                                                              {"Ann Lee", "ann.lee"},
                                                                              {"Sam Patel", "sam.patel"},
                                                                              {"Mary Jones", "mary.jones"},
                                                                              {"Tom Hughes", "tom.hughes"},
                                                                              {"Priya Shah", "priya.shah"}}};
  static constexpr std::array<const char*, 3> postcodes{"AB1 2CD", "AB1 7XY", "ZZ9 1AA"};
  std::mt19937 rng(seed);  // raw draws only: the distributions differ between libraries
  int written = 0;
  auto drop = [&](const std::string& raw) -> Status {
    char name[40];
    std::snprintf(name, sizeof name, "1709632800.S%u_%03d.sample", seed, ++written);
    // Made in tmp/ and moved into new/, so a reader never meets half a mail.
    VEXRA_TRY(core::write_file_atomic(maildir / "tmp" / name, raw));
    std::error_code ec;
    fs::rename(maildir / "tmp" / name, maildir / "new" / name, ec);
    if (ec) return Error{Errc::io, std::string("cannot deliver ") + name + ": " + ec.message()};
    return ok_status();
  };
  std::string first_tag;
  for (int i = 1; i <= submissions; ++i) {
    const auto& [who, mailbox] = people[rng() % people.size()];
    const std::string email = std::string(mailbox) + "@example.org";
    char tag[24];
    std::snprintf(tag, sizeof tag, "{DEMO%04d}", i);
    if (first_tag.empty()) first_tag = tag;
    auto parts = sample_submission_parts(tag, who, email, postcodes[rng() % postcodes.size()]);
    VEXRA_TRY(parts);
    VEXRA_TRY(drop(sample_mail(std::string(who) + " <" + email + ">", std::string(tag) + " Householder application",
                               *parts, "Please find my application attached.")));
  }
  if (!first_tag.empty()) {
    VEXRA_TRY(drop(sample_mail("Jo Bloggs <jo.bloggs@example.org>", first_tag, {},
                               "How is my application getting on?")));
  }
  VEXRA_TRY(drop(sample_mail("Newsletter <news@shop.example>", "Spring offers inside", {},
                             "Twenty per cent off garden furniture this week.")));
  return written;
}

}  // namespace vexra::tools
