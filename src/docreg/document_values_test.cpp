/*
 * Tests the character cleaning, the date defaulting, setting by column name and reading by key of
 * document values. The fixture's host collects every box, so the tests can count which calls
 * complain and which stay silent.
 */
#include "docreg/document_values.h"

#include <gtest/gtest.h>

#include "support/docreg_fixture.h"

namespace vexra::docreg {
namespace {

using testing::DocregFixture;

// Runs of blanks alternate, because a dropped blank resets the previous contribution and every
// other blank of a run survives; CR follows the key-mode rule, while LF depends only on
// lf_to_blank.
TEST(CleanFieldValue, CharacterRules) {
  struct Case {
    std::string in;
    bool key_mode, lf_to_blank;
    std::string out;
  } cases[] = {
      {"a   b", false, false, "a  b"},   // 1st and 3rd blank of a run stay
      {"A/B:1", true, false, "A-B-1"},
      {"A/B:1", false, false, "A/B 1"},
      {"\r\n", false, true, "  "},
      {"\r\n", true, true, "- "},
      {"\r\n", false, false, " \n"},
      {"a, b", false, false, "a b"},     // the comma's blank swallows the next one
      {"a ,b", false, false, "a  b"},
      {"O'Neil\\x", true, false, "O-Neil-x"},
      {"", false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanFieldValue(c.in, c.key_mode, c.lf_to_blank), c.out)
        << "[" << c.in << "] key=" << c.key_mode << " lf=" << c.lf_to_blank;
  }
}

TEST(DefaultDocDates, OnlyUnsetDatesBecomeTheEmptyDate) {
  DocumentRecord r;
  r.ISSDATE = DateTime{2006, 3, 5};
  DefaultDocDates(r);
  EXPECT_EQ(r.DATE, DateTime::empty_date());
  EXPECT_EQ(r.ISSDATE, (DateTime{2006, 3, 5}));
}

TEST(SetDocValue, TextFieldsAreCleanedAndNamedInCapitalsOnly) {
  DocregFixture f;
  DocumentRecord r;
  SetDocValue(f.server, r, "TITLE", "  Line one\nline two ", r, false);
  EXPECT_EQ(r.TITLE, "Line one line two");
  // The comma becomes a blank that swallows the first real blank, and the second real blank then
  // stays, leaving two.
  SetDocValue(f.server, r, "DRAWNBY", "Smith,  J", r, false);
  EXPECT_EQ(r.DRAWNBY, "Smith  J");
  SetDocValue(f.server, r, "BASEDOC", "A4", r, false);
  EXPECT_EQ(r.DSIZE, "A4");
  SetDocValue(f.server, r, "REGISTER", "PLANNING", r, false);
  EXPECT_EQ(r.DRAWINGREGISTER, "PLANNING");
  EXPECT_TRUE(f.host.boxes.empty());

  // "Title" fails on case, LOCATION and SEEDFILE are readable but not settable, and FullFileName
  // is no field; each must leave the record equal and add one box.
  for (const char* refused : {"Title", "LOCATION", "SEEDFILE", "FullFileName"}) {
    DocumentRecord before = r;
    SetDocValue(f.server, r, refused, "x", r, false);
    EXPECT_EQ(r, before) << refused;
  }
  ASSERT_EQ(f.host.boxes.size(), 4u);
  EXPECT_EQ(f.host.boxes[0].text, "Document Field : Title\t Not Found or is not alterable");
}

TEST(SetDocValue, NumbersAndDates) {
  DocregFixture f;
  DocumentRecord r;
  r.REV = 4;
  SetDocValue(f.server, r, "REV", "12", r, false);
  EXPECT_EQ(r.REV, 12);
  SetDocValue(f.server, r, "REV", "A", r, false);  // wrong kind: silently unchanged
  EXPECT_EQ(r.REV, 12);
  EXPECT_TRUE(f.host.boxes.empty());
  // 70000 is beyond the 16-bit maximum of 32767, so the field stays and the single overflow box
  // appears.
  SetDocValue(f.server, r, "REV", "70000", r, false);
  EXPECT_EQ(r.REV, 12);
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text.rfind("SetDocValue:", 0), 0u);

  // IREV takes the leading number, so "3 rd" gives 3 and "x" gives 0, unlike REV, which ignores
  // letters.
  SetDocValue(f.server, r, "IREV", "3 rd", r, false);
  EXPECT_EQ(r.IREV, 3);
  SetDocValue(f.server, r, "IREV", "x", r, false);
  EXPECT_EQ(r.IREV, 0);
  SetDocValue(f.server, r, "TIMETAKEN", "0.5 day", r, false);
  EXPECT_DOUBLE_EQ(r.TIMETAKEN, 0.5);

  // Empty text sets the empty date rather than leaving the field as it was.
  SetDocValue(f.server, r, "DATE", "", r, false);
  EXPECT_EQ(r.DATE, DateTime::empty_date());
  SetDocValue(f.server, r, "DATE", "04/03/2026", r, false);
  EXPECT_EQ(r.DATE, (DateTime{2026, 3, 4}));
  SetDocValue(f.server, r, "DATE", "31/02/2006", r, false);  // no such day: unchanged
  EXPECT_EQ(r.DATE, (DateTime{2026, 3, 4}));
  // Neither the empty date nor the impossible day added a box, so only the overflow box is there.
  EXPECT_EQ(f.host.boxes.size(), 1u);
}

TEST(SetDocValue, CopyTakesTheSecondRecordsField) {
  DocregFixture f;
  DocumentRecord r, other;
  r.SHEETNO = "01";
  other.SHEETNO = "07";
  other.ISSDATE = DateTime{2001, 2, 3};
  // With copy the passed text is ignored and the other record's field is taken.
  SetDocValue(f.server, r, "SHEETNO", "", other, true);
  SetDocValue(f.server, r, "ISSDATE", "", other, true);
  EXPECT_EQ(r.SHEETNO, "07");
  EXPECT_EQ(r.ISSDATE, other.ISSDATE);
}

// "SUB42/A" loses revision "A" and then its slash; TIMETAKEN 1.5 keeps only the half day,
// "12:00:00".
TEST(GetDocFieldValue, KeysAnyCase) {
  DocregFixture f;
  DocumentRecord r;
  r.DWGNO = "SUB42/A";
  r.REVDESCRIPTION = "A";
  r.TITLE = " Plans ";
  r.DRAWNBY = "Jo";
  r.DATE = DateTime{2006, 3, 5};
  r.TIMETAKEN = 1.5;
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"title", "Plans"},        {"NAMES", "Jo"},      {"SHORTDWGNO", "SUB42"},
               {"DATE", "05-03-2006"},    {"TIMETAKEN", "12:00:00"}, {"IREV", "0"}};
  for (const auto& c : cases) {
    std::string v;
    ASSERT_TRUE(GetDocFieldValue(f.server, c.key, r, v).ok());
    EXPECT_EQ(v, c.value) << c.key;
  }
  // "DOC-100-B" with revision "B" drops the "B" and then the "-", giving "DOC-100"; a revision
  // longer than the number is an error.
  r.DWGNO = "DOC-100-B";
  r.REVDESCRIPTION = "B~2";
  std::string v;
  ASSERT_TRUE(GetDocFieldValue(f.server, "REVD", r, v).ok());
  EXPECT_EQ(v, "B");
  r.REVDESCRIPTION = "B";
  ASSERT_TRUE(GetDocFieldValue(f.server, "SHORTDWG", r, v).ok());
  EXPECT_EQ(v, "DOC-100");
  r.REVDESCRIPTION = "LONGER-THAN-NUMBER";
  EXPECT_FALSE(GetDocFieldValue(f.server, "SHORTDWGNO", r, v).ok());

  // The error above showed no box; the unknown key shows one, clears the value and still succeeds.
  EXPECT_TRUE(f.host.boxes.empty());
  v = "old";
  ASSERT_TRUE(GetDocFieldValue(f.server, "NOSUCH", r, v).ok());
  EXPECT_EQ(v, "");
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "Couldnt find value for NOSUCH");
}

// With no document number the key fills an empty value, and a value that is given is only cleaned.
TEST(GetDocFieldValue, RecordWithoutNumberGivesTheKeyOrKeepsTheValue) {
  DocregFixture f;
  DocumentRecord r;
  std::string v;
  ASSERT_TRUE(GetDocFieldValue(f.server, "TITLE", r, v).ok());
  EXPECT_EQ(v, "TITLE");
  v = " kept ";
  ASSERT_TRUE(GetDocFieldValue(f.server, "TITLE", r, v).ok());
  EXPECT_EQ(v, "kept");
}

}  // namespace
}  // namespace vexra::docreg
