// Templates and outputs in other formats, through LibreOffice when it is installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/sheet/convert.h"
#include "platform/sheet/package.h"
#include "platform/sheet/workbook.h"
#include "platform/sheet/xlsx_builder.h"
#include "support/services.h"

namespace vexra::platform::sheet {
namespace {

namespace fs = std::filesystem;
using vexra::testing::TempDir;

// Builds a one-sheet template and three workbook-scoped names (std::nullopt scope) pointing at B1,
// B2 and B3. A1 holds a text label, and C3 holds the formula B3*2 with a cached value of 0.
// Writing 21 through Count should therefore make C3 read 42 after recalculation.
BuilderBook template_book() {
  BuilderBook b;
  b.sheets = {{"Form", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Application</t></is></c></row>)"
                       R"(<row r="3"><c r="C3"><f>B3*2</f><v>0</v></c></row>)"}};
  b.names = {{"AppNo", "Form!$B$1", std::nullopt},
             {"Attachments", "Form!$B$2", std::nullopt},
             {"Count", "Form!$B$3", std::nullopt}};
  return b;
}

// LibreOffice as the program finds it, started by the real runner.
ConvertOptions real() {
  // The runner is a function-local static, so the pointer stored in each returned ConvertOptions
  // stays valid after real() returns, and every test shares the same runner.
  static proc::PosixRunner runner;
  ConvertOptions o;
  o.runner = &runner;
  return o;
}

// Returns the raw XML of the first worksheet, whatever cell is wanted. If opening or reading
// fails, it returns the error message instead, so the failure text lands in the assertion output
// rather than stopping the test.
std::string text_of_b1(const fs::path& xlsx) {
  auto pkg = Package::open(xlsx);
  if (!pkg) return pkg.error().message;
  auto xml = pkg->read("xl/worksheets/sheet1.xml");
  return xml ? *xml : xml.error().message;
}

TEST(SheetConvert, LegacyTemplateIsFilledAndWrittenBack) {
  // Skips rather than fails when converter_available finds no usable converter for the real
  // runner.
  if (!converter_available(real())) GTEST_SKIP() << "LibreOffice (soffice) not installed";
  TempDir dir;
  fs::path xlsx = dir / "template.xlsx";
  ASSERT_TRUE(write_xlsx(xlsx, template_book()).ok());
  // An .xls template, made from ours, under the intake's fixed blank name.
  fs::path blank = dir / "SUB7_01_01.XLS";
  // The legacy template is made by converting the generated .xlsx, so the test needs no .xls file
  // of its own.
  Status made = convert(xlsx, Format::xls, blank, real());
  ASSERT_TRUE(made.ok()) << made.error().message;
  // detect_format reads content, so this confirms the converter really wrote legacy bytes and that
  // the .XLS name alone is not being trusted.
  ASSERT_EQ(detect_format(blank).value(), Format::xls);
  // With an empty requested format, output_extension follows the template's detected content,
  // giving .xls here.
  EXPECT_EQ(output_extension(blank, "").value(), ".xls");

  // Opening a legacy file is given the converter options. The next test shows the same kind of
  // open being refused as unsupported when no converter is usable.
  auto wb = Workbook::open(blank, real());
  ASSERT_TRUE(wb.ok()) << wb.error().message;
  EXPECT_EQ(wb->set_name("AppNo", "SUB7").status, NameOutcome::Status::written);
  // The CRLF endings are the same form the workbook tests check is stored with LF line breaks and
  // a wrapping style.
  EXPECT_EQ(wb->set_name("Attachments", "a.pdf - Plan\r\n").status, NameOutcome::Status::written);
  EXPECT_EQ(wb->set_name("Count", "21").status, NameOutcome::Status::written);
  Status saved = wb->save(blank, Format::xls, real());
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  ASSERT_EQ(detect_format(blank).value(), Format::xls);

  // Read the legacy output back through a second conversion.
  fs::path back = dir / "back.xlsx";
  // The legacy output is checked by converting it once more to .xlsx and inspecting that package's
  // XML.
  ASSERT_TRUE(convert(blank, Format::xlsx, back, real()).ok());
  std::string xml = text_of_b1(back);
  // LibreOffice writes text as shared strings; the value is in the package either way.
  auto pkg = Package::open(back);
  ASSERT_TRUE(pkg.ok());
  std::string strings = pkg->read("xl/sharedStrings.xml").value_or("");
  // Searches the sheet XML and the shared strings together, because the text may sit in either
  // one.
  EXPECT_NE((xml + strings).find("SUB7"), std::string::npos);
  EXPECT_NE((xml + strings).find("Application"), std::string::npos);
  // The template's formula was worked out again from the value written.
  EXPECT_NE(xml.find("<v>42</v>"), std::string::npos) << xml;
}

// Every non-.xlsx operation must fail with unsupported in two cases: when the soffice path points
// at nothing, and when the options are default-constructed. Meanwhile .xlsx saving must still
// succeed and a failed save must leave no output file.
TEST(SheetConvert, WithoutLibreOfficeOtherFormatsAreUnsupported) {
  TempDir dir;
  ConvertOptions none = real();
  // Points soffice at a path inside the temp folder that never exists, so the converter is
  // unavailable even on machines where LibreOffice is installed.
  none.soffice = dir / "no-soffice-here";
  fs::path xlsx = dir / "t.xlsx";
  ASSERT_TRUE(write_xlsx(xlsx, template_book()).ok());
  EXPECT_FALSE(converter_available(none));
  // A default ConvertOptions has no runner, so it is reported unavailable.
  EXPECT_FALSE(converter_available(ConvertOptions{})) << "nothing to start it with";
  EXPECT_EQ(convert(xlsx, Format::xls, dir / "t.xls", ConvertOptions{}).error().code, Errc::unsupported);
  EXPECT_EQ(convert(xlsx, Format::xls, dir / "t.xls", none).error().code, Errc::unsupported);

  auto wb = Workbook::open(xlsx, none);
  ASSERT_TRUE(wb.ok());
  Status st = wb->save(dir / "out.ods", Format::ods, none);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::unsupported);
  // A refused conversion must not leave a partial output behind.
  EXPECT_FALSE(fs::exists(dir / "out.ods"));
  // .xlsx work never needs it.
  EXPECT_TRUE(wb->save(dir / "out.xlsx", Format::xlsx, none).ok());

  // Writes the same eight header bytes that compound_file in the format tests starts with,
  // followed by zeros. Opening it with no converter is expected to be refused as unsupported
  // rather than as a parse error.
  std::ofstream(dir / "legacy.xls", std::ios::binary)
      << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(1024, '\0');
  auto legacy = Workbook::open(dir / "legacy.xls", none);
  ASSERT_FALSE(legacy.ok());
  EXPECT_EQ(legacy.error().code, Errc::unsupported);
}

// The fake soffice is a shell script that starts sleep in the background, records its pid, and
// waits for it. convert must stop after 500 ms with Errc::timeout, leave no output, and the
// background sleep must end as well.
TEST(SheetConvert, ConverterPastItsDeadlineIsKilledWithItsChildren) {
  TempDir dir;
  fs::path script = dir / "slow-soffice";
  fs::path child_pid = dir / "child.pid";
  // Because the shell only waits on its background child, killing the shell alone would leave the
  // sleep running. The pid file lets the test check that this grandchild died too.
  std::ofstream(script) << "#!/bin/sh\nsleep 60 &\necho $! > '" << child_pid.string() << "'\nwait\n";
  // owner_all sets the execute bit, so the runner can start the script directly through its
  // shebang line.
  fs::permissions(script, fs::perms::owner_all);
  fs::path xlsx = dir / "t.xlsx";
  ASSERT_TRUE(write_xlsx(xlsx, template_book()).ok());
  ConvertOptions slow = real();
  slow.soffice = script;
  slow.timeout = std::chrono::milliseconds(500);
  Status st = convert(xlsx, Format::xls, dir / "t.xls", slow);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code, Errc::timeout);
  EXPECT_FALSE(fs::exists(dir / "t.xls"));

  pid_t pid = std::stoi(vexra::testing::read_file(child_pid));
  // The orphaned child is reaped by whoever adopts it; wait until it is gone or a zombie.
  bool gone = false;
  // Polls at most 200 times, 10 ms apart, so the process gets about two seconds to disappear.
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    std::getline(stat, s);
    // A missing /proc/<pid>/stat means the process is gone. A state of Z after the closing
    // parenthesis of the command name means a zombie, which has stopped running and only awaits
    // reaping, so it also counts as gone.
    gone = !stat || s.find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "sleep " << pid << " outlived the deadline";
}

}  // namespace
}  // namespace vexra::platform::sheet
