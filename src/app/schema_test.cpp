// The schema as the program registers it (the server, the installation maker and the tests
// alike): every subsystem's tables together.
#include "app/schema.h"
#include "platform/text/case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace vexra::app {
namespace {

using namespace platform::db;

// Every test reads the one registry that system_schema builds once and keeps for the rest of the
// program, so returned pointers stay valid.
const SchemaRegistry& schema() { return system_schema(); }

const DatabaseSchema* schema_for(const std::string& key) { return schema().schema_for(key); }
const TableDef* table_def(const std::string& key, const std::string& table) { return schema().table_def(key, table); }

// Names are compared in ASCII upper case, because the registry's own lookups ignore case.
std::string upper(std::string_view s) { return platform::text::ascii_upper(s); }

// A linear scan that ignores case. It returns the first match, or nullptr when the table has no
// such column.
const ColumnDef* find_column(const TableDef& t, const std::string& name) {
  for (const auto& c : t.columns) {
    if (upper(c.name) == upper(name)) return &c;
  }
  return nullptr;
}

// The SQL generation relies on these: unique names, sized text, keys and indexes that name
// real columns, at most one engine-numbered column.
TEST(Schema, DefinitionsAreWellFormed) {
  for (const auto& s : schema().databases()) {
    std::set<std::string> tables;
    // A set is filled for each database. insert returning false marks a name already seen.
    std::set<std::string> index_names;  // one name space per database file
    for (const auto& t : s.tables) {
      SCOPED_TRACE(s.key + "." + t.name);
      EXPECT_TRUE(tables.insert(upper(t.name)).second) << "duplicate table";
      // An ASSERT returns from the whole test, so one table with no columns also stops the checks
      // of every later table.
      ASSERT_FALSE(t.columns.empty());

      std::set<std::string> columns;
      int autonumbers = 0;
      for (const auto& c : t.columns) {
        EXPECT_TRUE(columns.insert(upper(c.name)).second) << "duplicate column " << c.name;
        // Text must be sized from 1 to 255. Every other type, memo included, carries size 0.
        if (c.type == ColType::text) {
          EXPECT_GT(c.size, 0) << c.name;
          EXPECT_LE(c.size, 255) << c.name;  // longer text is memo
        } else {
          EXPECT_EQ(c.size, 0) << c.name;
        }
        if (c.type == ColType::autonumber) ++autonumbers;
      }
      EXPECT_LE(autonumbers, 1);

      // Each key column must exist in the table and be required.
      for (const auto& k : t.primary_key) {
        const ColumnDef* c = find_column(t, k);
        ASSERT_NE(c, nullptr) << "key column " << k;
        EXPECT_TRUE(c->required) << k;
      }
      // Index names must be unique across the whole database, not only the table. Each index lists
      // at least one column, and every column it lists must belong to its own table.
      for (const auto& ix : t.indexes) {
        EXPECT_TRUE(index_names.insert(upper(ix.name)).second) << "duplicate index " << ix.name;
        EXPECT_FALSE(ix.columns.empty()) << ix.name;
        for (const auto& col : ix.columns) EXPECT_NE(find_column(t, col), nullptr) << ix.name;
      }
    }
  }
}

TEST(Schema, LookupsIgnoreCase) {
  // A key is found whatever its case, and the stored key keeps its registered form. An unknown or
  // empty key gives null.
  ASSERT_NE(schema_for("vexra"), nullptr);
  EXPECT_EQ(schema_for("vexra"), schema_for("VEXRA"));
  EXPECT_EQ(schema_for("Desktop")->key, "DESKTOP");
  EXPECT_EQ(schema_for("NOSUCHDB"), nullptr);
  EXPECT_EQ(schema_for(""), nullptr);

  // The table found keeps its registered spelling, such as "NEWMAIN" or "AppsTable".
  const TableDef* t = table_def("main", "newmain");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "NEWMAIN");
  EXPECT_EQ(table_def("Vexra", "SubmissionLog"), table_def("VEXRA", "SUBMISSIONLOG"));
  EXPECT_EQ(table_def("DESKTOP", "appstable")->name, "AppsTable");
  // A table is looked up only under its own database: NEWMAIN under VEXRA is null.
  EXPECT_EQ(table_def("VEXRA", "NEWMAIN"), nullptr);  // tables belong to their own key
  EXPECT_EQ(table_def("NOSUCHDB", "NEWMAIN"), nullptr);
}

// One expected column. size is 0 for every type but text, matching the rule checked above.
struct Anchor {
  const char* key;
  const char* table;
  const char* column;
  ColType type;
  int size;
};

// Columns whose type or width the rest of the system depends on.
TEST(Schema, AnchorColumns) {
  const Anchor anchors[] = {
      {"MAIN", "NEWMAIN", "DWGNO", ColType::text, 100},
      {"MAIN", "NEWMAIN", "SHEETNO", ColType::text, 50},
      {"MAIN", "NEWMAIN", "TITLE", ColType::text, 255},
      {"MAIN", "NEWMAIN", "DRGTYPE", ColType::text, 30},
      {"MAIN", "NEWMAIN", "UI", ColType::autonumber, 0},
      {"MAIN", "NEWMAIN", "REV", ColType::integer, 0},
      {"MAIN", "NEWMAIN", "ARCHIVE", ColType::flag, 0},
      {"MAIN", "NEWMAIN", "TIMETAKEN", ColType::double_, 0},
      {"MAIN", "NEWMAIN", "ISSDATE", ColType::datetime, 0},
      {"MAIN", "COUNTERTBL", "MailCount", ColType::long_int, 0},
      {"MAIN", "MAILTBL", "Subject", ColType::text, 30},
      {"MAIN", "NAMESTBL", "SecSuper", ColType::flag, 0},
      {"MAIN", "NAMESTBL", "Full Name", ColType::text, 255},
      {"MAIN", "WORKFLOWPATHS", "TIMESPANDAYS", ColType::integer, 0},
      {"ARCH", "WORKFLOWENTRIES", "Comment", ColType::text, 255},
      {"PARTS", "PARTS", "PartNo", ColType::text, 25},
      {"PARTS", "PARTSLISTBL", "Quantity", ColType::long_int, 0},
      {"VEXRA", "COUNTERS", "SUBID", ColType::long_int, 0},
      {"VEXRA", "COUNTERS", "SUBPREFIX", ColType::text, 50},
      {"VEXRA", "SUBMISSIONLOG", "NUMDOCS", ColType::integer, 0},
      {"VEXRA", "SUBMISSIONLOG", "MailText", ColType::memo, 0},
      {"VEXRA", "SUBMISSIONLOG", "DVREFERENCE", ColType::text, 30},
      {"VEXRA", "ERRORLOG", "ERRORACTION", ColType::text, 50},
      {"VEXRA", "ERRORLOG", "ERRORDESCRIPTION", ColType::memo, 0},
      {"VEXRA", "RECLOG", "RecSubject", ColType::text, 50},
      {"VEXRA", "GENERALSETTINGS", "ReceiptText", ColType::memo, 0},
      {"VEXRA", "GENERALSETTINGS", "SendReceipts", ColType::flag, 0},
      {"VEXRA", "PAYREQUESTLOG", "PAYMENTVALUE", ColType::currency, 0},
      {"VEXRA", "SUBMAP", "FIELDNO", ColType::long_int, 0},
      {"DESKTOP", "DATASET2K", "PROVIDER", ColType::text, 255},
  };
  // The first anchor whose table or column is missing ends the whole test, because the check is an
  // ASSERT.
  for (const auto& a : anchors) {
    SCOPED_TRACE(std::string(a.key) + "." + a.table + "." + a.column);
    const TableDef* t = table_def(a.key, a.table);
    ASSERT_NE(t, nullptr);
    const ColumnDef* c = find_column(*t, a.column);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, a.type);
    EXPECT_EQ(c->size, a.size);
  }
}

// Columns the program adds (or renames) itself must be missing from a new database, so the
// upkeep runs on it exactly as on a delivered one.
TEST(Schema, ColumnsAddedAtRunTimeAreLeftOut) {
  // Each listed column must be missing from its table's definition. The start-up adds
  // MAIN.WORKFLOWENTRIES.COMMENT itself through fnDoesFieldExist, for example, while
  // ARCH.WORKFLOWENTRIES is defined with its Comment.
  const struct {
    const char* key;
    const char* table;
    const char* column;
  } late[] = {
      {"MAIN", "WORKFLOWENTRIES", "COMMENT"},
      {"MAIN", "NAMESTBL", "REDLINECOLOUR"},
      {"MAIN", "NAMESTBL", "REDLINEWIDTH"},
      {"MAIN", "NAMESTBL", "REDLINELAYER"},
      {"MAIN", "NAMESTBL", "EMAILPROFILE"},
      {"MAIN", "NAMESTBL", "ENABLEREFERENCES"},
      {"DESKTOP", "DATASET2K", "WILDCARD"},
      {"DESKTOP", "DATASET2K", "NUMWILDCARD"},
      {"DESKTOP", "DATASET2K", "DATEFORMAT"},
      {"VEXRA", "GENERALSETTINGS", "NOTIFY"},
      {"VEXRA", "GENERALSETTINGS", "DvBcIdField"},
      {"VEXRA", "GENERALSETTINGS", "BadEmailsTo"},
      {"VEXRA", "GENERALSETTINGS", "LGPREFFIELD"},
      {"VEXRA", "GENERALSETTINGS", "PAYMENTTEXT"},
      {"VEXRA", "TEMPLATES", "DOCMAP"},
      {"VEXRA", "SUBMISSIONLOG", "PPREF"},
      {"VEXRA", "SUBMISSIONLOG", "BCREF"},
  };
  for (const auto& l : late) {
    SCOPED_TRACE(std::string(l.key) + "." + l.table + "." + l.column);
    const TableDef* t = table_def(l.key, l.table);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(find_column(*t, l.column), nullptr);
  }
  // Pins the column count at 30, so a column added to this definition fails here even if it is not
  // listed above.
  EXPECT_EQ(table_def("VEXRA", "GENERALSETTINGS")->columns.size(), 30u);
  // Made up front, so that no attachment is logged without its type.
  EXPECT_NE(find_column(*table_def("VEXRA", "ATTACHLOG"), "DOCTYPE"), nullptr);
}

// The document defaults are copied field by field into register rows.
TEST(Schema, DocumentDefaultsMatchRegisterColumns) {
  const TableDef* defaults = table_def("VEXRA", "DVMAINDEFAULTS");
  const TableDef* reg = table_def("MAIN", "NEWMAIN");
  ASSERT_NE(defaults, nullptr);
  ASSERT_NE(reg, nullptr);
  // Only one direction is checked: each defaults column must exist in NEWMAIN with the same type
  // and size, while NEWMAIN may hold more columns.
  for (const auto& c : defaults->columns) {
    SCOPED_TRACE(c.name);
    const ColumnDef* r = find_column(*reg, c.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(c.type, r->type);
    EXPECT_EQ(c.size, r->size);
  }
}

TEST(Schema, SubmissionLogColumnsInWriterOrder) {
  std::vector<std::string> names;
  for (const auto& c : table_def("VEXRA", "SUBMISSIONLOG")->columns) names.push_back(c.name);
  // Compared as an ordered list, so a reordered definition fails even with the same names.
  EXPECT_EQ(names,
            (std::vector<std::string>{"SubID", "MailFrom", "MailDate", "MailSubject", "ReceiptRef",
                                      "MailAddress", "MailText", "LGPREF", "NUMDOCS", "SubApproved",
                                      "SubComplete", "DVREFERENCE"}));
  // The key is SubID alone.
  EXPECT_EQ(table_def("VEXRA", "SUBMISSIONLOG")->primary_key, std::vector<std::string>{"SubID"});
}

}  // namespace
}  // namespace vexra::app
