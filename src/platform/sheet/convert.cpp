/*
 * Converts a spreadsheet by running LibreOffice headless inside a scratch folder. convert checks
 * for a runner and the soffice program and detects the input's real format. It copies the input in
 * under a fixed name, gives soffice a private profile that turns on recalculation at load, and
 * runs it under the deadline. The produced file then reaches the destination through an atomic
 * write, and failures carry the tail of the log.
 */
#include "platform/sheet/convert.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/sheet/scratch_dir.h"
#include "platform/proc/process.h"
#include "platform/text/escape.h"

namespace vexra::platform::sheet {

namespace fs = std::filesystem;

namespace {

// The "extension:filter" pair for --convert-to. The return after the switch only serves values
// outside the enum.
const char* filter_of(Format f) {
  switch (f) {
    case Format::xlsx: return "xlsx:Calc MS Excel 2007 XML";
    case Format::xls: return "xls:MS Excel 97";
    case Format::ods: return "ods:calc8";
  }
  return "xlsx";
}

std::string file_uri(const fs::path& p) { return "file://" + text::percent_encoded(p.string()); }

// Formulas are recalculated on load: the values cached in a filled template are stale.
constexpr const char* kProfileSettings =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    R"(<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>)"
    R"(<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>)"
    R"(</oor:items>)";

// Keeps at most the last 400 characters of the log and turns line breaks into spaces, so the error
// message stays on one line.
std::string tail_of(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  if (s.size() > 400) s = s.substr(s.size() - 400);
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

}  // namespace

bool converter_available(const ConvertOptions& options) {
  return options.runner && !proc::find_program(options.soffice.string()).empty();
}

Status converter_ready(const ConvertOptions& options, const std::string& what) {
  // The runner is checked first, so its absence gets its own message rather than "not installed".
  if (!options.runner) return Error(Errc::unsupported, "no program runner was given: cannot " + what);
  if (!converter_available(options))
    return Error(Errc::unsupported, "LibreOffice (soffice) is not installed: cannot " + what);
  return ok_status();
}

Status convert(const fs::path& input, Format to, const fs::path& output, const ConvertOptions& options) {
  VEXRA_TRY(converter_ready(options, "convert " + input.filename().string() + " to " + extension_of(to)));
  // The copy is named by the detected format, not by the caller's extension.
  auto from = detect_format(input);
  if (!from) return from.error();
  auto work = ScratchDir::make("vexra-soffice-");
  if (!work) return work.error();
  const fs::path& dir = work->path();
  std::error_code ec;
  fs::create_directories(dir / "in", ec);
  fs::create_directories(dir / "out", ec);
  // soffice reads registrymodifications.xcu from the user folder of the profile named by
  // -env:UserInstallation, which is why the file sits under profile/user.
  fs::create_directories(dir / "profile" / "user", ec);
  std::ofstream(dir / "profile" / "user" / "registrymodifications.xcu") << kProfileSettings;
  // A plain name of our own: the caller's name may say nothing of the content, or start
  // with '-'.
  fs::path source = dir / "in" / (std::string("book") + extension_of(*from));
  fs::copy_file(input, source, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error(Errc::io, "cannot copy " + input.string() + " for conversion: " + ec.message());

  proc::Command spec;
  spec.argv = {options.soffice.string(),
               "-env:UserInstallation=" + file_uri(dir / "profile"),
               "--headless", "--norestore", "--nologo", "--nolockcheck",
               "--convert-to", filter_of(to),
               "--outdir", (dir / "out").string(),
               source.string()};
  spec.env = {"HOME=" + dir.string()};
  spec.stdout_file = spec.stderr_file = dir / "soffice.log";
  spec.deadline = options.timeout;
  auto st = options.runner->run(spec);
  if (!st) return st.error();
  // A death by signal is folded into one number in the shell manner; signal 9 gives 137.
  int rc = st->signal ? 128 + st->signal : st->code;
  fs::path produced = dir / "out" / (std::string("book") + extension_of(to));
  // A zero exit is not enough on its own. soffice names its output after the input's stem with the
  // target's extension, so book plus that extension must exist.
  if (rc != 0 || !fs::exists(produced))
    return Error(Errc::io, "LibreOffice could not convert " + input.filename().string() + " to " +
                               extension_of(to) + " (exit " + std::to_string(rc) + "): " +
                               tail_of(spec.stdout_file));
  // The callback copies the produced file to the path that write_atomically hands it, and reports
  // a failed copy as Errc::io.
  return files::write_atomically(output, [&](const fs::path& tmp) -> Status {
    std::error_code cec;
    fs::copy_file(produced, tmp, fs::copy_options::overwrite_existing, cec);
    if (cec) return Error(Errc::io, "cannot copy the converted file: " + cec.message());
    return ok_status();
  });
}

}  // namespace vexra::platform::sheet
