// Puts fixture rows into any table of any database key, on either engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/table_access.h"
#include "platform/db/sql.h"

namespace vexra::testing {

using RowFields = std::vector<std::pair<std::string, platform::db::Value>>;

// The INSERT of one row into the table quoted as given, with its bound values.
inline std::pair<std::string, platform::db::Params> insert_statement(const std::string& quoted_table,
                                                                     const RowFields& fields) {
  std::string cols, marks;
  platform::db::Params values;
  for (const auto& [c, v] : fields) {
    cols += (cols.empty() ? "" : ", ") + platform::db::quote_ident(c);
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(v);
  }
  return {"INSERT INTO " + quoted_table + " (" + cols + ") VALUES (" + marks + ")", std::move(values)};
}

inline void insert_row(core::Server& server, const std::string& key, const std::string& table,
                       const RowFields& fields) {
  auto t = core::OpenDBTable(server, table, key);
  ASSERT_TRUE(t.ok()) << t.error().message;
  auto [sql, values] = insert_statement(t->quoted(), fields);
  auto n = t->conn().execute(sql, values);
  ASSERT_TRUE(n.ok()) << n.error().message;
}

}  // namespace vexra::testing
