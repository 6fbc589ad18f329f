#include "docreg/tables.h"

#include <gtest/gtest.h>

#include "core/tables.h"

namespace vexra::docreg {
namespace {

using platform::db::SchemaRegistry;
using platform::db::TableDef;

SchemaRegistry register_schema() {
  SchemaRegistry r;
  core::register_tables(r);
  register_tables(r);
  return r;
}

// The archive receives rows copied from the live register, so its copies of the register
// tables must have the same columns in the same order.
TEST(DocregTables, ArchiveMirrorsRegisterTables) {
  const SchemaRegistry schema = register_schema();
  for (const char* name : {"NEWMAIN", "FOLDERTBL", "TREEGROUP", "HISTORY", "DEVHISTORY",
                           "DISTRIBUTION", "PARTSLISTBL", "PARTS", "WORKFLOWDOCS"}) {
    SCOPED_TRACE(name);
    const TableDef* live = schema.table_def("MAIN", name);
    const TableDef* arch = schema.table_def("ARCH", name);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(arch, nullptr);
    ASSERT_EQ(live->columns.size(), arch->columns.size());
    for (size_t i = 0; i < live->columns.size(); ++i) {
      EXPECT_EQ(live->columns[i].name, arch->columns[i].name);
      EXPECT_EQ(live->columns[i].type, arch->columns[i].type);
      EXPECT_EQ(live->columns[i].size, arch->columns[i].size);
    }
  }
}

}  // namespace
}  // namespace vexra::docreg
