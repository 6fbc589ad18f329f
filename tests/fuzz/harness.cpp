/*
 * Implements the shared fuzz helpers. A function-local static makes one scratch folder per process
 * on first use, and its destructor removes it at a normal exit. Inputs are written into that
 * folder, and the UTF-8 and control-character checks end the run through expect. IntakeHarness
 * sets up the field maps and settings each input starts from. Its TEMPDIR points into scratch(),
 * so clearing the scratch folder after an input also removes whatever the readers staged there.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "fixtures/field_map_entries.h"
#include "platform/text/charset.h"

#include <stdlib.h>
#include <unistd.h>

namespace vexra::fuzz {

namespace fs = std::filesystem;

namespace {

// Owns the scratch folder; removes it at a normal exit. After a crash the folder stays (the
// fuzzer ends with _Exit): the run script points TMPDIR into its own folder for that.
struct Scratch {
  Scratch() {
    // mkdtemp replaces XXXXXX in place and creates a folder with a unique name, so fuzz processes
    // running side by side never share one.
    std::string tmpl = (fs::temp_directory_path() / "vexra-fuzz.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch folder");
    path = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    // Errors are ignored, since a destructor must not throw.
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

const fs::path& scratch() {
  // Built on the first call and destroyed at process exit.
  static Scratch s;
  return s.path;
}

void clear_scratch() {
  std::error_code ec;
  // Removes each entry but keeps the folder itself, so the path scratch() returned stays valid.
  for (const auto& e : fs::directory_iterator(scratch(), ec)) fs::remove_all(e.path(), ec);
}

fs::path write_input(const std::string& name, std::string_view bytes) {
  fs::path p = scratch() / name;
  // trunc keeps a shorter input from keeping the tail of an earlier one written under the same
  // name.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
  return p;
}

bool is_utf8(std::string_view s) { return platform::text::is_valid_utf8(s); }

// Flags bytes below 0x20 (tab, CR and LF included) and DEL. Bytes from 0x80 up pass, so multibyte
// UTF-8 is not counted as control.
bool has_control(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

void expect(bool held, const char* what) {
  if (held) return;
  std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
  // abort rather than return, so libFuzzer records the input as a crash.
  std::abort();
}

void expect_clean_submission(const store::SubmissionRecord& sub, const std::vector<store::SubFieldRecord>& map) {
  for (const std::string* header : {&sub.MailFrom, &sub.MailAddress, &sub.AgentEmail})
    expect(is_utf8(*header) && !has_control(*header), "a name or address for mail holds a control character");
  for (const std::string* address : {&sub.MailAddress, &sub.AgentEmail})
    expect(address->empty() || address->rfind("SMTP:", 0) == 0, "an address is stored without SMTP:");
  for (const auto& e : map) expect(is_utf8(e.Value), "a field map value is not UTF-8");
}

void expect_utf8_records(const testing::FakeServices& services) {
  for (const auto* lines : {&services.lines, &services.errors})
    for (const auto& line : *lines) expect(is_utf8(line), "a log line is not UTF-8");
  for (const auto& row : services.rows)
    for (const std::string* v : {&row.type, &row.description, &row.sub_id, &row.action})
      expect(is_utf8(*v), "an error row is not UTF-8");
  for (const auto& [column, value] : services.doc_values) expect(is_utf8(value), "a document value is not UTF-8");
  for (const auto& a : services.attach_log)
    for (const std::string* v : {&a.AttachName, &a.OrigName, &a.DWGNO, &a.SHEETNO, &a.REVD, &a.TITLE, &a.PROJECT})
      expect(is_utf8(*v), "an attachment log row is not UTF-8");
}

namespace {

using testing::sub_field;

// An empty dv means the field has no register column.
store::AttachFieldRecord attach_field(std::string sys, std::string dv = "") {
  store::AttachFieldRecord c;
  c.SysField = std::move(sys);
  c.DvField = std::move(dv);
  return c;
}

}  // namespace

// 4u << 20 is 4 MiB of total output, and 1u << 20 is 1 MiB as the ratio floor; these are the same
// limits the archive target uses.
IntakeHarness::IntakeHarness()
    : extractor(platform::archive::Limits{.max_entries = 200,
                                          .max_total_bytes = 4u << 20,
                                          .max_ratio = 100,
                                          .ratio_floor = 1u << 20,
                                          .time_budget = std::chrono::milliseconds(2000)}) {
  // Keeps everything the readers stage inside the scratch folder.
  settings.TEMPDIR = scratch().string();
  settings.DvSubIDField = "DVUSER2";
  settings.LGPREFField = "DVUSER3";
  // Names chosen so that form files can supply them too.
  sub_fields = {sub_field("Ref", "LGPREF"),           sub_field("Name", "APPNAME"),
                sub_field("Mail", "APPEMAIL"),        sub_field("Agent", "AGENTEMAIL"),
                sub_field("Site", "", "LOC_ADD1"),    sub_field("Site2", "", "LOC_ADD2"),
                sub_field("Post", "", "LOC_POSTCODE"), sub_field("Note", "", "", "DVUSER1"),
                sub_field("No", "APPNO")};
  // Only DWGNO and TITLE are given a register column.
  attach_fields = {attach_field("FILENAME"), attach_field("DWGNO", "DWGNO"), attach_field("SHT"),
                   attach_field("REVD"),     attach_field("TITLE", "TITLE"), attach_field("PROJECT")};
}

}  // namespace vexra::fuzz
