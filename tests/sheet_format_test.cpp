// What a spreadsheet file really is, and the extension its filled copy gets.
#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>

#include "platform/sheet/format.h"
#include "platform/sheet/xlsx_builder.h"
#include "support/services.h"

namespace vexra::platform::sheet {
namespace {

namespace fs = std::filesystem;
using vexra::testing::TempDir;

// Writes the bytes unchanged in binary mode; the temporary stream closes at the end of the
// statement.
void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A compound-file header whose directory (sector 0) names the given stream.
std::string compound_file(const std::string& stream) {
  // 1024 bytes: a 512-byte header followed by one 512-byte sector that serves as the directory.
  std::string f(1024, '\0');
  f.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  f[0x1E] = 9;  // 512-byte sectors; directory at sector 0 (offset 512)
  // Each character lands on an even offset with a zero byte after it, giving a UTF-16LE name at
  // the start of the first directory entry.
  for (size_t i = 0; i < stream.size(); ++i) f[512 + 2 * i] = stream[i];
  return f;
}

// Each file's name disagrees with or hides its content: .xlsx content named .XLS, a compound file
// named .xlsx, an encrypted compound file, an ODF zip named .bin, and plain text named .xlsx.
// Detection must follow the content every time.
TEST(SheetFormat, DetectsByContentNotByName) {
  TempDir dir;
  ASSERT_TRUE(write_xlsx(dir / "book.XLS", BuilderBook{{{"S", ""}}, {}}).ok());
  write_bytes(dir / "legacy.xlsx", compound_file("Workbook"));
  write_bytes(dir / "locked.xls", compound_file("EncryptedPackage"));
  {
    int err = 0;
    // zip_open's error code goes unchecked; zip_close returning 0 is what confirms the archive was
    // written.
    zip_t* z = zip_open((dir / "sheet.bin").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static const char mime[] = "application/vnd.oasis.opendocument.spreadsheet";
    // The buffer is static and freed by no one (freep is 0). Its length excludes the terminating
    // NUL.
    zip_file_add(z, "mimetype", zip_source_buffer(z, mime, sizeof mime - 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  write_bytes(dir / "notes.xlsx", "just some text");

  EXPECT_EQ(detect_format(dir / "book.XLS").value(), Format::xlsx);
  EXPECT_EQ(detect_format(dir / "legacy.xlsx").value(), Format::xls);
  EXPECT_EQ(detect_format(dir / "sheet.bin").value(), Format::ods);
  EXPECT_EQ(detect_format(dir / "locked.xls").error().code, Errc::unsupported);
  // Content that is neither a zip nor a compound file gives parse, while a path that does not
  // exist gives not_found.
  EXPECT_EQ(detect_format(dir / "notes.xlsx").error().code, Errc::parse);
  EXPECT_EQ(detect_format(dir / "absent").error().code, Errc::not_found);
}

// A requested format wins over the template's content. It matches with or without a dot and in any
// case, so ".XLS" becomes ".xls". With no format given, the template's detected content decides. A
// missing template works only when a format is supplied.
TEST(SheetFormat, OutputExtensionIsTheOneNameForTheFilledDocument) {
  TempDir dir;
  fs::path xlsx_named_xls = dir / "SUB1_01_01.XLS";
  ASSERT_TRUE(write_xlsx(xlsx_named_xls, BuilderBook{{{"S", ""}}, {}}).ok());
  fs::path legacy = dir / "t.xlt";
  write_bytes(legacy, compound_file("Workbook"));
  struct Case { fs::path tmpl; const char* format; const char* ext; };
  const Case cases[] = {
      {xlsx_named_xls, "", ".xlsx"}, {legacy, "", ".xls"},       {xlsx_named_xls, ".XLS", ".xls"},
      {legacy, "xlsx", ".xlsx"},     {legacy, ".Ods", ".ods"},   {dir / "absent", ".xlsx", ".xlsx"},
  };
  for (const auto& c : cases) {
    auto ext = output_extension(c.tmpl, c.format);
    ASSERT_TRUE(ext.ok()) << c.tmpl << " " << c.format << ": " << ext.error().message;
    EXPECT_EQ(*ext, c.ext) << c.tmpl << " " << c.format;
  }
  // csv is refused as unsupported even though the template itself is fine.
  EXPECT_EQ(output_extension(xlsx_named_xls, ".csv").error().code, Errc::unsupported);
  EXPECT_EQ(output_extension(dir / "absent", "").error().code, Errc::not_found);
}

}  // namespace
}  // namespace vexra::platform::sheet
