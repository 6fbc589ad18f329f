/*
 * Unit tests that pin the exact text produced by the SQL helpers and the table-definition DDL:
 * upper-case double-quoted names, LIKE escaping, turning `?` into numbered markers, reading column
 * type names, and index naming for suffixed tables.
 */
#include "platform/db/sql.h"

#include <gtest/gtest.h>

#include "platform/db/ddl.h"

namespace vexra::platform::db {
namespace {

TEST(QuoteIdent, CanonicalUpperCaseAndEmbeddedQuotesDoubled) {
  EXPECT_EQ(quote_ident("date"), "\"DATE\"");
  EXPECT_EQ(quote_ident("NewMain-Arch"), "\"NEWMAIN-ARCH\"");
  // A name holding a quote and a semicolon stays one identifier: the inner quote is doubled, so
  // the name cannot end early.
  EXPECT_EQ(quote_ident("a\"b; DROP"), "\"A\"\"B; DROP\"");
}

TEST(EscapeLike, WildcardsAndEscapeCharBecomeLiteral) {
  // Each of %, _ and ! gets a ! before it: "50%_off!" becomes "50!%!_off!!".
  EXPECT_EQ(escape_like("50%_off!"), "50!%!_off!!");
  EXPECT_EQ(escape_like("it's"), "it's");  // quotes need nothing: patterns are bound values
}

TEST(NumberedPlaceholders, OnlyMarkersOutsideQuotesAndComments) {
  struct Case {
    const char* in;
    const char* out;
    int count;
  };
  const Case cases[] = {
      {"SELECT * FROM t WHERE a = ? AND b = ?", "SELECT * FROM t WHERE a = $1 AND b = $2", 2},
      {"SELECT '?', \"?\" FROM t WHERE x = ?", "SELECT '?', \"?\" FROM t WHERE x = $1", 1},
      {"SELECT 'it''s ?' WHERE y = ?", "SELECT 'it''s ?' WHERE y = $1", 1},
      {"SELECT 1 -- what?\nWHERE z = ?", "SELECT 1 -- what?\nWHERE z = $1", 1},
      {"SELECT /* ? */ ?", "SELECT /* ? */ $1", 1},
      {"SELECT 'unterminated ?", "SELECT 'unterminated ?", 0},
  };
  for (const auto& c : cases) {
    // Starting at -1 catches a call that never sets the count.
    int n = -1;
    EXPECT_EQ(numbered_placeholders(c.in, n), c.out) << c.in;
    EXPECT_EQ(n, c.count) << c.in;
  }
}

TEST(ColTypeFromName, KnownNamesAnyCaseUnknownRefused) {
  EXPECT_EQ(*col_type_from_name("integer"), ColType::long_int);  // 32-bit, like LONG
  EXPECT_EQ(*col_type_from_name("String"), ColType::text);
  EXPECT_EQ(*col_type_from_name("BOOLEAN"), ColType::flag);
  EXPECT_EQ(*col_type_from_name("date"), ColType::datetime);
  // "TEXT" is refused even though ColType::text exists; the refusal is a typed invalid_argument
  // error.
  auto bad = col_type_from_name("TEXT");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, Errc::invalid_argument);
}

TEST(CreateTableSql, SuffixedTableGetsIndexNamesOfItsOwn) {
  TableDef t{"NEWMAIN", {{"UI", ColType::autonumber}, {"DWGNO", ColType::text, 100}}, {"UI"},
             {{"NEWMAIN_DWGNO", {"DWGNO"}, false}}};
  auto plain = create_table_sql(Dialect::postgres, t);
  auto arch = create_table_sql(Dialect::postgres, t, "NEWMAIN-ARCH");
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(arch.size(), 2u);
  EXPECT_NE(plain[1].find("\"NEWMAIN_DWGNO\""), std::string::npos);
  // On a suffixed table the index name is prefixed with the table name and an underscore, so each
  // copy of one definition gets index names of its own.
  EXPECT_NE(arch[1].find("\"NEWMAIN-ARCH_NEWMAIN_DWGNO\""), std::string::npos);
  // No square-bracket quoting appears in the CREATE statement, even for the hyphenated name.
  EXPECT_EQ(arch[0].find('['), std::string::npos);
}

}  // namespace
}  // namespace vexra::platform::db
