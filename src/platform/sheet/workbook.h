// Filling a workbook template at its defined names, in place of spreadsheet automation.
//
//   auto wb = Workbook::open(blank);            // .xlsx; .xls/.ods through LibreOffice
//   wb->set_name("AppNo", "SUB42");             // per-name outcome, also kept in report()
//   wb->save(blank);                            // atomically; asks for recalculation on load
//
// A value that is plainly a number is written as a number, anything else as text (line
// breaks kept, the cell set to wrap). Cell styles stay as the template has them; a formula
// in a named cell is replaced by the value.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/files/atomic_file.h"
#include "platform/sheet/convert.h"
#include "platform/sheet/format.h"

namespace vexra::platform::sheet {

struct NameOutcome {
  enum class Status {
    written,   // every cell of the name's range holds the value
    missing,   // the workbook has no such name
    unusable,  // the name exists but refers to nothing writable (#REF!, a constant, ...)
  };
  std::string name;
  Status status = Status::missing;
  std::size_t cells = 0;  // cells written
  std::string detail;     // why parts were skipped or the value was cut
};

struct FillReport {
  std::vector<std::string> written;   // in call order
  std::vector<std::string> missing;   // absent or unusable names, in call order
  std::vector<NameOutcome> outcomes;  // one per set_name call
};

// A name's range may span at most this many cells (whole columns are refused).
inline constexpr std::size_t kMaxCellsPerName = 100000;

class Workbook {
 public:
  // Opens an .xlsx (recognised by content, whatever its name), or converts an .xls/.ods
  // to .xlsx once through LibreOffice. Errors: Errc::not_found, Errc::parse (corrupt
  // archive, no workbook part, malformed XML), Errc::unsupported (encrypted workbook, or
  // another format without LibreOffice or a runner in `convert`), Errc::refused (beyond the
  // size limits).
  static Result<Workbook> open(const std::filesystem::path& path, const ConvertOptions& convert = {});

  // A workbook of its own with this one's content and changes, for filling apart. Parts
  // already parsed are shared until the copy writes to them: copies of a workbook kept
  // unwritten cost no parse.
  Result<Workbook> copy() const;
  // Parses every worksheet and the styles now, so that copies need not. A part that does
  // not parse is left for the writes that need it to report.
  void parse_all();

  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // Writes value into every cell the name refers to. As if set on every sheet in turn: a
  // sheet's own definition of the name is used for that sheet, the workbook-wide one for
  // sheets without their own. Names match without regard to case.
  NameOutcome set_name(std::string_view name, std::string_view value);

  // Saves as .xlsx, atomically (the path may be the one opened).
  Status save(const std::filesystem::path& path, files::Sync sync = files::Sync::durable);
  // Saves in the given format; other than .xlsx through LibreOffice (always durable).
  Status save(const std::filesystem::path& path, Format format, const ConvertOptions& convert = {},
              files::Sync sync = files::Sync::durable);

  const FillReport& report() const;
  std::vector<std::string> sheet_names() const;

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vexra::platform::sheet
