// The fields of a DocumentRecord by their register column names, in declared order, so the
// register read and the row writer walk one list instead of naming 50 fields each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "docreg/document_record.h"

namespace vexra::docreg {

struct RecordField {
  using Member = std::variant<std::string DocumentRecord::*, std::int16_t DocumentRecord::*,
                              std::optional<DateTime> DocumentRecord::*, bool DocumentRecord::*,
                              double DocumentRecord::*>;
  const char* name;
  Member member;
  bool has_column = true;  // FullFileName has none
};

// All 50 fields in declared order.
const std::vector<RecordField>& record_fields();

// The field whose column name equals `name` without regard to case, or nullptr.
const RecordField* find_record_field(std::string_view name);

}  // namespace vexra::docreg
