/*
 * Checks that KnownTables matches names by exact spelling, keeps entries across a repeated hold of
 * one version, and drops them when the version moves or on forget.
 */
#include "platform/db/known_tables.h"

#include <gtest/gtest.h>

namespace vexra::platform::db {
namespace {

TEST(KnownTables, KeepsWhatWasLearntUntilTheVersionMovesOrItIsForgotten) {
  KnownTables known;
  known.hold_at_version(7);
  known.learn_table("people", "PEOPLE");
  known.learn_columns("people", {ColumnInfo{"NAME", ColType::text, 20, true}});

  EXPECT_EQ(known.stored_name("people"), "PEOPLE");
  EXPECT_EQ(known.stored_name("PEOPLE"), std::nullopt) << "entries are by the name as asked";
  EXPECT_EQ(known.stored_name("nobody"), std::nullopt);
  ASSERT_NE(known.columns("people"), nullptr);
  EXPECT_EQ(known.columns("people")->front().size, 20);

  // Holding 7 again keeps PEOPLE; moving to 8 empties both maps.
  known.hold_at_version(7);
  EXPECT_EQ(known.stored_name("people"), "PEOPLE") << "the same version keeps it";
  known.hold_at_version(8);
  EXPECT_EQ(known.stored_name("people"), std::nullopt);
  EXPECT_EQ(known.columns("people"), nullptr);

  known.learn_table("people", "People");
  // forget also resets the version to -1, so the hold of 8 below records 8 afresh and the second
  // hold of 8 keeps what was learnt.
  known.forget();
  EXPECT_EQ(known.stored_name("people"), std::nullopt);
  // Learning starts again at the next version held.
  known.hold_at_version(8);
  known.learn_table("people", "People");
  known.hold_at_version(8);
  EXPECT_EQ(known.stored_name("people"), "People");
}

}  // namespace
}  // namespace vexra::platform::db
