// The console's settings views on both engines: general settings, mailboxes, field maps and
// rules, templates. Every save is read back from the database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "console/answer_json.h"
#include "console/calls.h"
#include "console/list_views.h"
#include "console/mailboxes_view.h"
#include "console/settings_view.h"
#include "console/templates_view.h"
#include "core/secret_box.h"
#include "store/general_settings.h"
#include "store/mailbox_settings.h"
#include "store/workflow_rules.h"
#include "store_site.h"

namespace vexra::console {
namespace {

using platform::ui::Answer;
using platform::ui::Icon;

// The base for every view test. StoreSite provides the database and server for each engine, and
// SetUp registers the calls of all five views in api.
class Views : public testing::StoreSite {
 protected:
  void SetUp() override {
    StoreSite::SetUp();
    // StoreSite::SetUp may skip the test; returning here keeps a skipped test away from the call
    // registration.
    if (IsSkipped()) return;
    register_settings_calls(api);
    register_mailboxes_calls(api);
    register_maps_calls(api);
    register_rules_calls(api);
    register_templates_calls(api);
  }

  // Looks the call up by name and runs it against the fixture's server. An unknown name throws, so
  // a misspelt call fails the test outright, while the call's own refusal comes back as a Result
  // for the test to inspect.
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    const ApiHandler* h = api.find(name);
    if (!h) throw std::runtime_error("no call " + name);
    return (*h)(f.server, args);
  }
  // For calls that must succeed: a refusal throws with the call's name and message, which ends the
  // test.
  Json ok(const std::string& name, const Json& args = Json::object()) {
    auto r = call(name, args);
    if (!r.ok()) throw std::runtime_error(name + ": " + r.error().message);
    return *r;
  }
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const auto& b : f.host.boxes) out.push_back(b.text);
    return out;
  }
  // Throws unless the table holds exactly one row, so tests using it also prove that no row was
  // added.
  platform::db::Row only_row(const std::string& table) {
    auto r = rows(table);
    if (r.size() != 1) throw std::runtime_error(table + " holds " + std::to_string(r.size()) + " rows");
    return r.rows.front();
  }

  ApiTable api;
};

// --- general settings -------------------------------------------------------------------

class GeneralSettingsView : public Views {
 protected:
  void SetUp() override {
    Views::SetUp();
    if (IsSkipped()) return;
    // Seeds one settings row, with a receipt text and receipts off, and a counters row with the
    // prefix ABC, then loads them into memory before each test.
    insert("GENERALSETTINGS", {{"TEMPDIR", "/tmp/v"}, {"ReceiptText", "Thanks"}, {"SendReceipts", false}});
    insert("COUNTERS", {{"SUBID", 4}, {"SUBPREFIX", "ABC"}});
    store::LoadGeneralSettings(f.server);
  }
};

// The loaded list is 0-based, while the row argument of save and edit is 1-based. So rows[6] is
// row 7 (SendReceipts), rows[7] is row 8 (ReceiptText), and rows[34] is row 35, the prefix.
TEST_P(GeneralSettingsView, ListsThe35RowsInOrder) {
  Json rows = ok("settings.load")["rows"];
  ASSERT_EQ(rows.size(), 35u);
  EXPECT_EQ(rows[5]["label"], "Automtically Clear Up");
  EXPECT_EQ(rows[11]["label"], "Default DV Project");
  EXPECT_EQ(rows[6]["value"], "False");
  EXPECT_EQ(rows[7]["value"], "Thanks");
  EXPECT_EQ(rows[7]["type"], "TEXTEDIT");
  EXPECT_EQ(rows[31]["type"], "DIR");
  EXPECT_EQ(rows[34]["label"], "Submission Prefix ID");
  EXPECT_EQ(rows[34]["value"], "ABC");
}

TEST_P(GeneralSettingsView, EachKindIsStoredAndReadBack) {
  ok("settings.save", {{"row", 1}, {"value", "SUBDETAILS"}});   // TEXT
  ok("settings.save", {{"row", 7}, {"value", "True"}});         // BOOLEAN
  ok("settings.save", {{"row", 32}, {"value", "/srv/unpack"}});  // DIR
  // The pasted text loses its commas, quotes and tab, while the CRLF and the semicolon stay:
  // "Dear, \"you\"" becomes "Dear you".
  f.host.dialog_answers = {std::string("Dear, \"you\"\r\nline 2; 'ok'\tend")};
  Json edited = ok("settings.edit", {{"row", 8}});              // TEXTEDIT, pasted
  EXPECT_EQ(edited["value"], "Dear you\r\nline 2; okend") << "the editor's filter applies to the whole text";
  // The dialog receives its caption and, after a bar, the text stored before the edit.
  EXPECT_EQ(f.host.dialogs.front(), "Vexra Server Text Editor|Thanks");

  auto row = only_row("GENERALSETTINGS");
  EXPECT_EQ(row.text("VEXRASUBTABLE"), "SUBDETAILS");
  EXPECT_TRUE(row.flag("SendReceipts"));
  EXPECT_EQ(row.text("TEMPDIR"), "/srv/unpack");
  EXPECT_EQ(row.text("ReceiptText"), "Dear you\r\nline 2; okend");
  EXPECT_TRUE(f.server.store.general.SendReceipts) << "the running program uses the new value at once";
}

TEST_P(GeneralSettingsView, RefusesWhatARowCannotTake) {
  struct Case {
    Json args;
    const char* call;
  };
  // Each of these is refused: a boolean row given "Yes", row 8 saved directly instead of through
  // its editor, row 36 past the last row, a row number sent as text, a save without a value, and
  // an edit of the plain text row 1.
  for (const Case& c : std::vector<Case>{{{{"row", 7}, {"value", "Yes"}}, "settings.save"},
                                         {{{"row", 8}, {"value", "typed past the editor"}}, "settings.save"},
                                         {{{"row", 36}, {"value", "x"}}, "settings.save"},
                                         {{{"row", "1"}, {"value", "x"}}, "settings.save"},
                                         {{{"row", 1}}, "settings.save"},
                                         {{{"row", 1}}, "settings.edit"}}) {
    auto r = call(c.call, c.args);
    ASSERT_FALSE(r.ok()) << c.args.dump();
    EXPECT_EQ(r.error().code, Errc::invalid_argument) << c.args.dump();
  }
  // SendReceipts is still false, so the refused "Yes" stored nothing.
  EXPECT_FALSE(only_row("GENERALSETTINGS").flag("SendReceipts"));
}

TEST_P(GeneralSettingsView, CancelIsAFlagNotAText) {
  // The first edit's dialog is cancelled. The second answers with the literal text {CANCEL}, which
  // is stored like any other text.
  f.host.dialog_answers = {std::nullopt, std::string("{CANCEL}")};
  EXPECT_TRUE(ok("settings.edit", {{"row", 8}})["cancelled"]);
  EXPECT_EQ(only_row("GENERALSETTINGS").text("ReceiptText"), "Thanks");
  EXPECT_FALSE(ok("settings.edit", {{"row", 8}})["cancelled"]);
  EXPECT_EQ(only_row("GENERALSETTINGS").text("ReceiptText"), "{CANCEL}");
}

TEST_P(GeneralSettingsView, ThePrefixIsGuarded) {
  // No: no editor, nothing stored.
  f.host.answers = {Answer::no};
  // Answering No ends the edit before any dialog opens, and the question box has its second button
  // as the default.
  EXPECT_TRUE(ok("settings.edit", {{"row", 35}})["cancelled"]);
  EXPECT_TRUE(f.host.dialogs.empty());
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].default_button, 2);
  EXPECT_EQ(f.host.boxes[0].icon, Icon::question);
  // Yes with an empty text keeps the stored prefix; Yes with a text stores it.
  f.host.answers = {Answer::yes, Answer::yes};
  // Two edits, each confirmed: the first answers the editor with an empty text, the second with
  // XYZ.
  f.host.dialog_answers = {std::string(""), std::string("XYZ")};
  ok("settings.edit", {{"row", 35}});
  EXPECT_EQ(only_row("COUNTERS").text("SUBPREFIX"), "ABC");
  EXPECT_EQ(ok("settings.edit", {{"row", 35}})["value"], "XYZ");
  EXPECT_EQ(only_row("COUNTERS").text("SUBPREFIX"), "XYZ");
  // No other row asks.
  f.host.boxes.clear();
  // With the boxes cleared, the check below sees only what editing row 34 brings up.
  f.host.dialog_answers = {std::string("x")};
  ok("settings.edit", {{"row", 34}});
  EXPECT_TRUE(f.host.boxes.empty());
}

TEST_P(GeneralSettingsView, AnEmptyTableIsToldAndThePrefixStillStored) {
  // With the GENERALSETTINGS row deleted, a save reports stored false and says so in a box, but
  // the value still reaches memory.
  run("GENERALSETTINGS", "DELETE FROM {T}");
  Json saved = ok("settings.save", {{"row", 1}, {"value", "T"}});
  EXPECT_FALSE(saved["stored"]);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"General Settings Table Empty "});
  EXPECT_EQ(f.server.store.general.VEXRASUBTABLE, "T");
  f.host.answers = {Answer::yes};
  f.host.dialog_answers = {std::string("NEW")};
  ok("settings.edit", {{"row", 35}});
  EXPECT_EQ(only_row("COUNTERS").text("SUBPREFIX"), "NEW");
  EXPECT_TRUE(rows("GENERALSETTINGS").empty()) << "no row is ever added";
}

TEST_P(GeneralSettingsView, AValueLongerThanItsColumnIsRefusedAndPoisonsNothing) {
  // Row 30 is Prompt Hour: PromptTime in the table, and index 29 in the loaded list.
  ok("settings.save", {{"row", 30}, {"value", "09"}});
  // Sixty characters against a 50-character column are refused with value_too_long. Memory, the
  // table and the loaded view all keep 09.
  auto r = call("settings.save", {{"row", 30}, {"value", std::string(60, '9')}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, Errc::value_too_long);
  EXPECT_EQ(r.error().message, "Prompt Hour takes at most 50 characters; the value given has 60. Nothing was stored.");
  EXPECT_EQ(operator_message(r.error()), r.error().message) << "the page shows it as it stands";
  EXPECT_EQ(f.server.store.general.PromptTime, "09");
  EXPECT_EQ(only_row("GENERALSETTINGS").text("PromptTime"), "09");
  EXPECT_EQ(ok("settings.load")["rows"][29]["value"], "09");

  // Later saves of the view are not held up by it.
  ok("settings.save", {{"row", 1}, {"value", "AFTER"}});
  EXPECT_EQ(only_row("GENERALSETTINGS").text("VEXRASUBTABLE"), "AFTER");
  EXPECT_EQ(only_row("GENERALSETTINGS").text("PromptTime"), "09");

  // Characters count, not bytes.
  std::string fifty;
  // Each two-byte sequence counts as one character, so the value is 100 bytes but 50 characters
  // and fits the column.
  for (int i = 0; i < 50; ++i) fifty += "\xc3\xa9";
  ok("settings.save", {{"row", 30}, {"value", fifty}});
  EXPECT_EQ(only_row("GENERALSETTINGS").text("PromptTime"), fifty);

  // The prefix through its editor, too.
  f.host.answers = {Answer::yes};
  // Fifty-one characters through the prefix editor are refused too, and COUNTERS keeps ABC.
  f.host.dialog_answers = {std::string(51, 'P')};
  auto prefix = call("settings.edit", {{"row", 35}});
  ASSERT_FALSE(prefix.ok());
  EXPECT_NE(prefix.error().message.find("Submission Prefix ID takes at most 50 characters"), std::string::npos);
  EXPECT_EQ(only_row("COUNTERS").text("SUBPREFIX"), "ABC");
}

// --- mailboxes --------------------------------------------------------------------------

class MailboxesView : public Views {
 protected:
  void SetUp() override {
    Views::SetUp();
    if (IsSkipped()) return;
    // One SUBMISSIONS row whose password is stored in clear, loaded into the console's mailbox
    // settings.
    insert("EMAILSETTINGS", {{"MAILTYPE", "SUBMISSIONS"}, {"ENABLED", true}, {"EMAILUSERNAME", "subs"},
                             {"EMAILADDRESS", "subs@example.org"}, {"EMAILPASSWORD", "clear-Pw-1"},
                             {"CHECKFREQUENCY", 15}});
    store::LoadConsoleMailSettings(f.server);
  }
  // stored_password gives the password as the column holds it, sealed or not; reloaded_password
  // gives it as LoadMailSettings returns it.
  std::string stored_password() { return only_row("EMAILSETTINGS").text("EMAILPASSWORD"); }
  std::string reloaded_password() {
    store::MailboxSettings m;
    store::LoadMailSettings(f.server, m, "SUBMISSIONS");
    return m.EmailPassword;
  }
};

TEST_P(MailboxesView, ThePasswordNeverReachesThePage) {
  // The password row shows four stars, and the clear password appears nowhere in the returned
  // view.
  Json view = ok("mailboxes.load", {{"mailbox", "SUBMISSIONS"}});
  EXPECT_EQ(view["caption"], "Submission Mail Settings");
  ASSERT_EQ(view["rows"].size(), 3u);
  EXPECT_EQ(view["rows"][1]["type"], "EMAIL");
  EXPECT_EQ(view["rows"][2]["value"], "****");
  EXPECT_EQ(view.dump().find("clear-Pw-1"), std::string::npos);
  // TRACKING has no row at all, and it still shows the stars.
  EXPECT_EQ(ok("mailboxes.load", {{"mailbox", "TRACKING"}})["rows"][2]["value"], "****") << "also when empty";
}

TEST_P(MailboxesView, ACheckedAddressIsStoredAndTheClearPasswordSealed) {
  Json saved = ok("mailboxes.save", {{"mailbox", "SUBMISSIONS"}, {"row", 2}, {"value", "new@example.org"}});
  EXPECT_TRUE(saved["saved"]);
  // Saving an address brings up the restart notice.
  EXPECT_EQ(box_texts(), std::vector<std::string>{"You will have to restart Vexra Server for these changes to take effect"});
  auto row = only_row("EMAILSETTINGS");
  EXPECT_EQ(row.text("EMAILADDRESS"), "new@example.org");
  EXPECT_EQ(row.integer("CHECKFREQUENCY"), 15);
  EXPECT_TRUE(row.flag("ENABLED"));
  // Saving only the address rewrites the row with the password sealed, and reloading gives back
  // the clear text.
  EXPECT_TRUE(core::is_sealed(stored_password()));
  EXPECT_EQ(stored_password().find("clear-Pw-1"), std::string::npos);
  EXPECT_EQ(reloaded_password(), "clear-Pw-1");

  struct stat st {};
  // The key file used for sealing exists with mode 0600: read and write for its owner only.
  ASSERT_EQ(::stat(core::secret_key_file(f.server).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_P(MailboxesView, AnAddressWithoutAtIsRefusedAndTheStoredOneKept) {
  Json saved = ok("mailboxes.save", {{"mailbox", "SUBMISSIONS"}, {"row", 2}, {"value", "nobody.example.org"}});
  EXPECT_FALSE(saved["saved"]);
  // The refused address is answered with the address still stored, and the row is not written, so
  // the password is still in clear.
  EXPECT_EQ(saved["value"], "subs@example.org");
  ASSERT_EQ(f.host.boxes.size(), 1u);
  EXPECT_EQ(f.host.boxes[0].text, "The mail address you have typed is not valid");
  EXPECT_EQ(f.host.boxes[0].title, "Docvane 2000");
  EXPECT_EQ(only_row("EMAILSETTINGS").text("EMAILADDRESS"), "subs@example.org");
  EXPECT_EQ(stored_password(), "clear-Pw-1") << "nothing was written";
}

TEST_P(MailboxesView, ThePasswordDialog) {
  // The first dialog is cancelled and stores nothing; the second gives the new password.
  f.host.dialog_answers = {std::nullopt, std::string("new-Pw-2")};
  EXPECT_FALSE(ok("mailboxes.password", {{"mailbox", "SUBMISSIONS"}})["saved"]);
  EXPECT_EQ(stored_password(), "clear-Pw-1") << "cancel stores nothing";
  EXPECT_TRUE(ok("mailboxes.password", {{"mailbox", "SUBMISSIONS"}})["saved"]);
  EXPECT_EQ(f.host.dialogs, (std::vector<std::string>{"Email Password", "Email Password"}));
  EXPECT_TRUE(f.host.boxes.empty()) << "no restart notice after a password";
  EXPECT_EQ(reloaded_password(), "new-Pw-2");
  EXPECT_EQ(only_row("EMAILSETTINGS").text("EMAILUSERNAME"), "subs");
  // The console's in-memory mailbox takes the new password at once, and the daily log does not
  // contain it.
  EXPECT_EQ(f.server.store.console_mailboxes.SUBMISSIONS.EmailPassword, "new-Pw-2");
  EXPECT_EQ(f.daily_log().find("new-Pw-2"), std::string::npos);
}

TEST_P(MailboxesView, AMissingRowIsToldAndNothingAdded) {
  // TRACKING has no row, so the save is refused rather than a row being added, and memory keeps
  // its default user name.
  auto r = call("mailboxes.save", {{"mailbox", "TRACKING"}, {"row", 1}, {"value", "track"}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("nothing was saved"), std::string::npos);
  EXPECT_EQ(rows("EMAILSETTINGS").size(), 1u);
  EXPECT_EQ(f.server.store.console_mailboxes.TRACKING.EmailUserName, "Docvane");
  // Mailbox names are matched as written: a lower-case name, a number and a missing name each give
  // invalid_argument.
  for (const Json& bad : {Json{{"mailbox", "submissions"}}, Json{{"mailbox", 1}}, Json::object()}) {
    auto refused = call("mailboxes.load", bad);
    ASSERT_FALSE(refused.ok()) << bad.dump();
    EXPECT_EQ(refused.error().code, Errc::invalid_argument);
  }
}

TEST_P(MailboxesView, AProfileLongerThanItsColumnIsRefused) {
  // Three hundred characters exceed the EMAILUSERNAME column, so neither the table nor memory
  // changes.
  auto r = call("mailboxes.save", {{"mailbox", "SUBMISSIONS"}, {"row", 1}, {"value", std::string(300, 'p')}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, Errc::value_too_long);
  EXPECT_EQ(r.error().message.rfind("Email User Name (Profile) takes at most ", 0), 0u) << r.error().message;
  EXPECT_EQ(only_row("EMAILSETTINGS").text("EMAILUSERNAME"), "subs");
  EXPECT_EQ(f.server.store.console_mailboxes.SUBMISSIONS.EmailUserName, "subs");
}

// --- field maps and rules ---------------------------------------------------------------

class ListsView : public Views {
 protected:
  void add_map(const std::string& table, int no, const std::string& desc) {
    // DVFIELD is "DV" plus the description and SYSFIELD is empty, so rows differ only in FIELDNO,
    // FIELDDESC and DVFIELD.
    insert(table, {{"FIELDNO", no}, {"FIELDDESC", desc}, {"DVFIELD", "DV" + desc}, {"SYSFIELD", ""}});
  }
  // FIELDNO and FIELDDESC of each stored row, in number order.
  std::vector<std::pair<std::int64_t, std::string>> stored(const std::string& table, const char* no = "FIELDNO",
                                                           const char* desc = "FIELDDESC") {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& r : rows(table, no)) out.emplace_back(r.integer(no), r.text(desc));
    return out;
  }
  using Stored = std::vector<std::pair<std::int64_t, std::string>>;
};

TEST_P(ListsView, SavesAreKeyedByTheStoredNumber) {
  // The numbers 0, 2 and 5 leave gaps, so a save keyed by position instead of by number would
  // change the wrong row.
  for (auto [no, d] : {std::pair{0, "a"}, {2, "b"}, {5, "c"}}) add_map("SUBMAP", no, d);
  Json view = ok("maps.load", {{"map", "SUBMAP"}});
  EXPECT_EQ(view["titles"].size(), 6u);
  ASSERT_EQ(view["rows"].size(), 3u);
  EXPECT_EQ(view["rows"][2]["no"], 5);

  // Saving number 2 changes the row stored as 2, the second row, not rows[2]; its first cell
  // becomes FIELDDESC.
  ok("maps.save", {{"map", "SUBMAP"}, {"no", 2}, {"cells", {"B", "F", "DV", "APP", "SYS"}}});
  EXPECT_EQ(stored("SUBMAP"), (Stored{{0, "a"}, {2, "B"}, {5, "c"}}));
}

TEST_P(ListsView, NewEntriesFollowTheHighestNumber) {
  for (auto [no, d] : {std::pair{0, "a"}, {2, "b"}}) add_map("SUBMAP", no, d);
  // A null number adds a row. With 0 and 2 stored, the new one is 3, one past the highest, not the
  // row count of 2.
  EXPECT_EQ(ok("maps.save", {{"map", "SUBMAP"}, {"no", nullptr}, {"cells", {"n", "", "", "", ""}}})["no"], 3);
  EXPECT_EQ(stored("SUBMAP"), (Stored{{0, "a"}, {2, "b"}, {3, "n"}}));
}

// The attachment map is renumbered from 0 in order; the submission field map keeps every entry.
TEST_P(ListsView, RemovalRenumbersTheAttachmentMapAndLeavesTheFieldMap) {
  for (auto [no, d] : {std::pair{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}}) add_map("ATTACHMAP", no, d);
  for (auto [no, d] : {std::pair{0, "x"}, {3, "y"}, {7, "z"}}) add_map("SUBMAP", no, d);
  // Removing 1 from rows 0 to 3 moves c and d down to 1 and 2, and the call returns the remaining
  // rows.
  Json left = ok("maps.remove", {{"map", "ATTACHMAP"}, {"no", 1}});
  EXPECT_EQ(stored("ATTACHMAP"), (Stored{{0, "a"}, {1, "c"}, {2, "d"}}));
  EXPECT_EQ(left["rows"].size(), 3u);
  ok("maps.remove", {{"map", "ATTACHMAP"}, {"no", 2}});
  EXPECT_EQ(stored("ATTACHMAP"), (Stored{{0, "a"}, {1, "c"}})) << "the last row";
  // A number that is not stored gives not_found and changes nothing.
  auto missing = call("maps.remove", {{"map", "ATTACHMAP"}, {"no", 9}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Errc::not_found);
  EXPECT_EQ(stored("ATTACHMAP"), (Stored{{0, "a"}, {1, "c"}}));

  // Removal from SUBMAP is refused with invalid_argument for every number tried, stored or not.
  for (int no : {0, 3, 7, 9}) {
    auto kept = call("maps.remove", {{"map", "SUBMAP"}, {"no", no}});
    ASSERT_FALSE(kept.ok()) << no;
    EXPECT_EQ(kept.error().code, Errc::invalid_argument) << no;
  }
  EXPECT_EQ(stored("SUBMAP"), (Stored{{0, "x"}, {3, "y"}, {7, "z"}}));
  EXPECT_EQ(stored("ATTACHMAP"), (Stored{{0, "a"}, {1, "c"}}));
}

TEST_P(ListsView, RulesTakeEffectAtOnce) {
  Json view = ok("rules.load");
  // An empty table still shows one row, with a null number.
  ASSERT_EQ(view["rows"].size(), 1u) << "an empty table shows one empty rule";
  EXPECT_TRUE(view["rows"][0]["no"].is_null());
  EXPECT_EQ(view["choices"][0].size(), 4u);

  // Rule numbers start at 0 and count up, and each save also updates WorkflowRules in memory.
  EXPECT_EQ(ok("rules.save", {{"no", nullptr}, {"cells", {"SUB", "LOC", "EQUALS", "X", "P1"}}})["no"], 0);
  EXPECT_EQ(ok("rules.save", {{"no", nullptr}, {"cells", {"SYS", "F", "CONTAINS", "Y", "P2"}}})["no"], 1);
  ASSERT_EQ(f.server.store.WorkflowRules.size(), 2u);
  EXPECT_EQ(f.server.store.WorkflowRules[1].Project, "P2");

  add_map("ATTACHMAP", 0, "keep");
  // Removing rule 0 renumbers P2 from 1 to 0, both in the table and in memory, while ATTACHMAP is
  // left untouched.
  ok("rules.remove", {{"no", 0}});
  EXPECT_EQ(stored("WORKFLOWRULES", "ID", "PROJECT"), (Stored{{0, "P2"}}));
  ASSERT_EQ(f.server.store.WorkflowRules.size(), 1u);
  EXPECT_EQ(f.server.store.WorkflowRules[0].Project, "P2");
  EXPECT_EQ(stored("ATTACHMAP"), (Stored{{0, "keep"}}));
}

TEST_P(ListsView, BadRowsAreRefused) {
  // Refused in turn: FROM as a source, LIKE as an operator, too few cells, a number sent as text,
  // and a non-text cell.
  for (const Json& bad : {Json{{"no", nullptr}, {"cells", {"FROM", "F", "EQUALS", "", ""}}},
                          Json{{"no", nullptr}, {"cells", {"SUB", "F", "LIKE", "", ""}}},
                          Json{{"no", nullptr}, {"cells", {"SUB", "F"}}},
                          Json{{"no", "0"}, {"cells", {"", "", "", "", ""}}},
                          Json{{"no", 0}, {"cells", {"SUB", 1, "", "", ""}}}}) {
    auto r = call("rules.save", bad);
    ASSERT_FALSE(r.ok()) << bad.dump();
    EXPECT_EQ(r.error().code, Errc::invalid_argument) << bad.dump();
  }
  EXPECT_TRUE(rows("WORKFLOWRULES").empty());
  // WORKFLOWRULES is not a field map, so maps.load refuses it.
  EXPECT_FALSE(call("maps.load", {{"map", "WORKFLOWRULES"}}).ok());
}

TEST_P(ListsView, ACellLongerThanItsColumnIsRefusedByItsTitle) {
  add_map("ATTACHMAP", 0, "a");
  // The first cell of an ATTACHMAP row is its description, and the refusal names that column's
  // title.
  auto r = call("maps.save", {{"map", "ATTACHMAP"}, {"no", 0}, {"cells", {std::string(300, 'd'), "", ""}}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message.rfind("Description takes at most ", 0), 0u) << r.error().message;
  EXPECT_EQ(stored("ATTACHMAP"), (Stored{{0, "a"}}));
}

TEST_P(ListsView, ADatabaseFailureReachesThePageAsASentenceAndTheLogInFull) {
  run("SUBMAP", "DROP TABLE {T}");
  // run_page_call is the path a page call takes. With the table dropped, the page gets a fixed
  // sentence, while the daily log gets the call's name and the SQL.
  auto r = run_page_call(f.server, "maps.load", *api.find("maps.load"), {{"map", "SUBMAP"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "The server database lacks a table or column that this needs. The daily log has the details.");
  const std::string log = f.daily_log();
  EXPECT_NE(log.find("ER:MAPS.LOAD:"), std::string::npos) << log;
  EXPECT_NE(log.find("SELECT * FROM"), std::string::npos) << log;
  // A refusal written for the operator passes as it is, and is not logged again.
  auto refused = run_page_call(f.server, "maps.load", *api.find("maps.load"), {{"map", "NOMAP"}});
  // NOMAP is refused by the call itself. That message passes through unchanged, and the log stays
  // without it.
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "'NOMAP' is not a field map (SUBMAP or ATTACHMAP)");
  EXPECT_EQ(f.daily_log().find("NOMAP"), std::string::npos);
}

// --- templates --------------------------------------------------------------------------

class TemplatesView : public Views {
 protected:
  void add_template(const std::string& type, const std::string& file = "") {
    // Each template row starts with description d, path /t/ and format .HTM, and the file name
    // defaults to empty.
    insert("TEMPLATES", {{"TEMPLATETYPE", type}, {"DESCRIPTION", "d"}, {"FILENAME", file}, {"Path", "/t/"},
                         {"TEMPLATEFORMAT", ".HTM"}});
  }
  // Returns the first row of the given type and throws if there is none; has() answers the same
  // question without throwing.
  platform::db::Row stored(const std::string& type) {
    for (const auto& r : rows("TEMPLATES"))
      if (r.text("TEMPLATETYPE") == type) return r;
    throw std::runtime_error("no template " + type);
  }
  bool has(const std::string& type) {
    for (const auto& r : rows("TEMPLATES"))
      if (r.text("TEMPLATETYPE") == type) return true;
    return false;
  }
};

TEST_P(TemplatesView, ListShowsTheTypeWhereNoMapIsSet) {
  EXPECT_TRUE(ok("templates.load")["rows"].empty());
  add_template("SUBRECTEMPLATE", "rec.htm");
  Json rows = ok("templates.load")["rows"];
  ASSERT_EQ(rows.size(), 1u);
  // add_template sets no DOCMAP, so the listed doc_map falls back to the template type.
  EXPECT_EQ(rows[0]["doc_map"], "SUBRECTEMPLATE");
  EXPECT_EQ(rows[0]["file_name"], "rec.htm");
}

TEST_P(TemplatesView, AddTakesTheFirstFreeNumber) {
  add_template("TEMPLATE-1");
  add_template("TEMPLATE-3");
  // With TEMPLATE-1 and TEMPLATE-3 stored, add takes the gap, 2. The new row's defaults name that
  // number and point at the central BORDERS folder.
  Json row = ok("templates.add")["row"];
  EXPECT_EQ(row["type"], "TEMPLATE-2");
  auto r = stored("TEMPLATE-2");
  EXPECT_EQ(r.text("DESCRIPTION"), "User defined form 2");
  EXPECT_EQ(r.text("TEMPLATEFORMAT"), ".XLS");
  EXPECT_EQ(r.text("DOCMAP"), "TEMPLATE-2");
  EXPECT_EQ(r.text("Path"), (f.central() / "BORDERS").string() + "/");
}

TEST_P(TemplatesView, SaveStoresTheNamesTrimmedAndTakesTheFileTypeFromIt) {
  add_template("SUBRECTEMPLATE", "old.htm");
  struct Case {
    const char* file;
    const char* doc_map;
    const char* want_file;
    const char* want_type;
    const char* want_map;
  };
  // White space typed around the file name or the map name is no part of it, nor of the
  // file's type; a name without an extension keeps the type stored before.
  for (const Case& c : {Case{"receipt.html", "", "receipt.html", ".html", "SUBRECTEMPLATE"},
                        Case{"noext", "MAP", "noext", ".html", "MAP"},
                        Case{"  receipt.htm  ", "", "receipt.htm", ".htm", "SUBRECTEMPLATE"},
                        Case{"\treceipt.xls\r\n", "", "receipt.xls", ".xls", "SUBRECTEMPLATE"},
                        Case{" \tnoext\n", "", "noext", ".xls", "SUBRECTEMPLATE"},
                        Case{"receipt.htm", "  HouseholderApplicationForm2  ", "receipt.htm", ".htm",
                             "HouseholderApplicationForm2"},
                        Case{"receipt.htm", "\tMAP 2\r\n", "receipt.htm", ".htm", "MAP 2"},
                        Case{"receipt.htm", " \t\n", "receipt.htm", ".htm", "SUBRECTEMPLATE"}}) {
    // The cases run in order on one row, so a name without an extension keeps the type left by the
    // case before: .html after receipt.html, .xls after receipt.xls. A blank map falls back to the
    // type.
    Json row = ok("templates.save", {{"type", "SUBRECTEMPLATE"}, {"description", "Receipt"}, {"file_name", c.file},
                                     {"path", "/srv/t/"}, {"doc_map", c.doc_map}})["row"];
    EXPECT_EQ(row["file_name"], c.want_file) << c.file;
    EXPECT_EQ(row["file_type"], c.want_type) << c.file;
    EXPECT_EQ(row["doc_map"], c.want_map) << c.doc_map;
    auto r = stored("SUBRECTEMPLATE");
    EXPECT_EQ(r.text("FILENAME"), c.want_file) << c.file;
    EXPECT_EQ(r.text("TEMPLATEFORMAT"), c.want_type) << c.file;
    EXPECT_EQ(r.text("DOCMAP"), c.want_map) << c.file;
    EXPECT_EQ(r.text("DESCRIPTION"), "Receipt");
  }
}

TEST_P(TemplatesView, BrowseOffersTheKindOfTheTemplate) {
  add_template("PAYMENTTEMPLATE");
  f.host.dialog_answers = {std::string(" /srv/Templates/Receipt.htm "), std::nullopt};
  // The chosen path is trimmed and split into the folder, with a trailing slash, and the file
  // name.
  Json chosen = ok("templates.browse", {{"type", "PAYMENTTEMPLATE"}, {"path", "/srv"}});
  EXPECT_TRUE(chosen["chosen"]);
  EXPECT_EQ(chosen["row"]["path"], "/srv/Templates/");
  EXPECT_EQ(chosen["row"]["file_name"], "Receipt.htm");
  EXPECT_FALSE(ok("templates.browse", {{"type", "SUBTEMPLATE"}, {"path", ""}})["chosen"]);
  // Each dialog gets a caption, filter name, pattern and start folder, separated by bars. The
  // payment template offers HTML files and the submission template spreadsheets, each starting in
  // the path given.
  EXPECT_EQ(f.host.dialogs, (std::vector<std::string>{"Open|HTML Files |*.HTM*|/srv", "Open|Excel Spreadsheets|*.XLS|"}));
}

// The file chosen is stored by the call itself, not by the page that asked: a page reloaded
// while the dialog is open shows it again, and its answer must still reach the row.
TEST_P(TemplatesView, BrowseStoresTheFileChosenInItsRow) {
  add_template("PAYMENTTEMPLATE", "old.htm");
  const std::string dir = f.dir.path().string();
  struct Case {
    std::optional<std::string> answer;  // nullopt: Cancel
    const char* file;
    const char* type;
  } cases[] = {
      {dir + "/Receipt.HTML", "Receipt.HTML", ".HTML"},
      {dir + "/noext", "noext", ".HTML"},  // no extension: the type stays
      {std::nullopt, "noext", ".HTML"},
  };
  // Each answer is stored at once. The cancel case leaves what the case before stored, so the row
  // still holds noext and .HTML.
  for (const Case& c : cases) {
    f.host.dialog_answers = {c.answer};
    Json chosen = ok("templates.browse", {{"type", "PAYMENTTEMPLATE"}, {"path", "/t/"}});
    EXPECT_EQ(chosen["chosen"], c.answer.has_value()) << c.file;
    if (c.answer) {
      EXPECT_EQ(chosen["row"]["file_name"], c.file);
      EXPECT_EQ(chosen["row"]["file_type"], c.type);
      EXPECT_EQ(chosen["row"]["description"], "d");
    }
    auto r = stored("PAYMENTTEMPLATE");
    EXPECT_EQ(r.text("FILENAME"), c.file);
    // The path is replaced by the chosen folder, while the description and DOCMAP stay as stored.
    EXPECT_EQ(r.text("Path"), dir + "/") << c.file;
    EXPECT_EQ(r.text("TEMPLATEFORMAT"), c.type) << c.file;
    EXPECT_EQ(r.text("DESCRIPTION"), "d") << c.file;
    EXPECT_EQ(r.text("DOCMAP"), "PAYMENTTEMPLATE") << c.file;
  }
  // A row removed meanwhile is not made again by the file chosen for it.
  f.host.dialog_answers = {dir + "/gone.htm"};
  // TEMPLATE-9 was never stored, so the chosen file is refused and no row is made.
  auto refused = call("templates.browse", {{"type", "TEMPLATE-9"}, {"path", dir}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "The template TEMPLATE-9 is no longer stored, so the file chosen was not stored "
                                     "either: open the view again.");
  EXPECT_FALSE(has("TEMPLATE-9"));
}

TEST_P(TemplatesView, OkWithOnlyAFolderPicksNoFile) {
  // The dialog's folder as it stands, with or without its last separator: no file was picked.
  f.host.dialog_answers = {f.dir.path().string() + "/", f.dir.path().string(), std::string("  ")};
  // The third answer, blanks only, is not a pick either.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(ok("templates.browse", {{"type", "PAYMENTTEMPLATE"}, {"path", "/srv"}})["chosen"]) << i;
  }
}

// A copy off an old share names things in windows-1252: the dialog shows such a name read as
// windows-1252, and a file picked by it is the one on disk, which the database cannot hold
// under its own name: refused, never stored under another.
TEST_P(TemplatesView, BrowseMapsTheShownNameBackToTheFileOnDisk) {
  add_template("PAYMENTTEMPLATE");
  const std::string dir = f.dir.path().string();
  // Files and a folder are made on disk with names in the legacy code page, next to files named in
  // UTF-8, two of whose names read the same.
  std::filesystem::create_directories(f.dir / "Fa\xE7" "ades");
  for (const char* name : {"fa\xE7" "ade.htm", "Fa\xE7" "ades/receipt.htm", "\xC3\x9C" "bersicht.htm", "caf\xE9.htm",
                           "caf\xC3\xA9.htm"}) {
    std::ofstream(f.dir / name) << "<html/>";
  }
  struct Case {
    std::string shown;
    const char* says;  // nullptr: chosen
  } cases[] = {
      {dir + "/fa\xC3\xA7" "ade.htm", "is not UTF-8, so it cannot be stored as it is: rename the file (or its folder)"},
      {dir + "/Fa\xC3\xA7" "ades/receipt.htm", "is not UTF-8"},
      {dir + "/caf\xC3\xA9.htm", "holds 2 names that read \"caf\xC3\xA9.htm\""},
      {dir + "/\xC3\x9C" "bersicht.htm", nullptr},
  };
  // The dialog answers with the UTF-8 reading of each name. A legacy name is refused, a reading
  // that matches two files is refused, and a name already in UTF-8 is chosen.
  for (const Case& c : cases) {
    f.host.dialog_answers = {c.shown};
    auto chosen = call("templates.browse", {{"type", "PAYMENTTEMPLATE"}, {"path", dir}});
    if (c.says) {
      ASSERT_FALSE(chosen.ok()) << c.shown;
      EXPECT_NE(chosen.error().message.find(c.says), std::string::npos) << chosen.error().message;
    } else {
      ASSERT_TRUE(chosen.ok()) << chosen.error().message;
      EXPECT_EQ((*chosen)["row"]["path"], dir + "/");
      EXPECT_EQ((*chosen)["row"]["file_name"], "\xC3\x9C" "bersicht.htm");
    }
  }
  // Folders show as their names read, also the one the dialog opens in.
  f.host.dialog_answers = {dir + "/Fa\xC3\xA7" "ades/"};
  // The legacy-named folder's UTF-8 reading names only a folder, so no file is chosen.
  EXPECT_FALSE(ok("templates.browse", {{"type", "PAYMENTTEMPLATE"}, {"path", dir}})["chosen"]);
}

// The row's file name is stored trimmed and the page's fields drop line breaks: a file whose
// own name has white space at an end or a line break would be stored as another name.
TEST_P(TemplatesView, BrowseRefusesANameThatWouldBeStoredAsAnother) {
  add_template("PAYMENTTEMPLATE");
  const std::string dir = f.dir.path().string();
  // Both trail.htm and trail.htm with a trailing blank exist on disk.
  for (const char* name : {" lead.htm", "trail.htm ", "trail.htm", "tab.htm\t", "line\nbreak.htm", "cr\r.htm"}) {
    std::ofstream(f.dir / name) << "<html/>";
  }
  struct Case {
    std::string answer;
    const char* refused_name;  // nullptr: chosen as trail.htm
  } cases[] = {
      {dir + "/ lead.htm", " lead.htm"},
      {dir + "/trail.htm ", "trail.htm "},
      {dir + "/tab.htm\t", "tab.htm\t"},
      {dir + "/line\nbreak.htm", "line\nbreak.htm"},
      {dir + "/cr\r.htm", "cr\r.htm"},
      {dir + "/ new.htm", " new.htm"},  // not there yet: stored it would still lose its blank
      // Blanks around a name whose file has none: typed, not part of it.
      {"  " + dir + "/trail.htm  ", nullptr},
      {dir + "/trail.htm", nullptr},
  };
  for (const Case& c : cases) {
    f.host.dialog_answers = {c.answer};
    auto chosen = call("templates.browse", {{"type", "PAYMENTTEMPLATE"}, {"path", dir}});
    if (c.refused_name) {
      ASSERT_FALSE(chosen.ok()) << c.answer;
      // The refusal quotes the file's own name and its folder.
      EXPECT_EQ(chosen.error().message, "The name of the file \"" + std::string(c.refused_name) + "\" in " + dir +
                                            " begins or ends with white space or holds a line break, so it cannot "
                                            "be stored as it is: rename the file, then choose it again.");
    } else {
      ASSERT_TRUE(chosen.ok()) << chosen.error().message;
      EXPECT_EQ((*chosen)["row"]["path"], dir + "/");
      EXPECT_EQ((*chosen)["row"]["file_name"], "trail.htm");
    }
  }
}

// A name that another program stored in windows-1252 is shown read as such; saving the row
// as it was shown keeps the stored bytes, which still name the file.
TEST_P(TemplatesView, SavingAsShownKeepsANameStoredInTheLegacyCodePage) {
  // Skipped for the engine given true, whose UTF-8 database cannot hold the legacy bytes.
  if (GetParam()) GTEST_SKIP() << "a UTF-8 PostgreSQL database holds no other bytes";
  insert("TEMPLATES", {{"TEMPLATETYPE", "SUBRECTEMPLATE"}, {"DESCRIPTION", "d"}, {"FILENAME", "fa\xE7" "ade.htm"},
                       {"Path", "/t/Fa\xE7" "ades/"}, {"TEMPLATEFORMAT", ".htm"}});
  // Loading shows the stored legacy bytes as their UTF-8 reading, for both the file name and the
  // path.
  const Json row = Json::parse(answer_json(ok("templates.load")))["rows"][0];
  EXPECT_EQ(row["file_name"], "fa\xC3\xA7" "ade.htm");
  EXPECT_EQ(row["path"], "/t/Fa\xC3\xA7" "ades/");
  // Saving the row as shown writes back the original bytes rather than the UTF-8 reading.
  ok("templates.save", {{"type", "SUBRECTEMPLATE"}, {"description", "Receipt"}, {"file_name", row["file_name"]},
                        {"path", row["path"]}, {"doc_map", ""}});
  auto r = stored("SUBRECTEMPLATE");
  EXPECT_EQ(r.text("DESCRIPTION"), "Receipt");
  EXPECT_EQ(r.text("FILENAME"), "fa\xE7" "ade.htm");
  EXPECT_EQ(r.text("Path"), "/t/Fa\xE7" "ades/");
  // So does the name as shown with blanks typed around it.
  ok("templates.save", {{"type", "SUBRECTEMPLATE"}, {"description", "Receipt"},
                        {"file_name", " " + row["file_name"].get<std::string>() + " "}, {"path", row["path"]},
                        {"doc_map", ""}});
  EXPECT_EQ(stored("SUBRECTEMPLATE").text("FILENAME"), "fa\xE7" "ade.htm");
  // Another name typed in is stored as typed.
  ok("templates.save", {{"type", "SUBRECTEMPLATE"}, {"description", "Receipt"}, {"file_name", "fa\xC3\xA7" "ade2.htm"},
                        {"path", row["path"]}, {"doc_map", ""}});
  EXPECT_EQ(stored("SUBRECTEMPLATE").text("FILENAME"), "fa\xC3\xA7" "ade2.htm");
}

TEST_P(TemplatesView, RemovalKeepsFixedTemplatesAndAsksFirst) {
  add_template("SUBTEMPLATE");
  add_template("TEMPLATE-1");
  // SUBTEMPLATE is refused with a box, and no question is asked.
  EXPECT_FALSE(ok("templates.remove", {{"type", "SUBTEMPLATE"}})["removed"]);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"You cant delete this template"});
  f.host.boxes.clear();
  f.host.answers = {Answer::no};
  EXPECT_FALSE(ok("templates.remove", {{"type", "TEMPLATE-1"}})["removed"]);
  EXPECT_EQ(f.host.boxes.at(0).text, "Are you sure you wish to delete the entry\r\nTEMPLATE-1");
  EXPECT_EQ(f.host.boxes.at(0).default_button, 2);
  EXPECT_TRUE(has("TEMPLATE-1"));
  f.host.boxes.clear();
  // Yes confirms and Ok closes the Deleted box; the last Yes confirms a second removal of the now
  // missing row, which ends in "Deletion failed". So the boxes run: question, TEMPLATE-1 Deleted,
  // question, Deletion failed.
  f.host.answers = {Answer::yes, Answer::ok, Answer::yes};
  EXPECT_TRUE(ok("templates.remove", {{"type", "TEMPLATE-1"}})["removed"]);
  EXPECT_FALSE(has("TEMPLATE-1"));
  EXPECT_FALSE(ok("templates.remove", {{"type", "TEMPLATE-1"}})["removed"]) << "a failed deletion keeps its row";
  EXPECT_EQ(box_texts()[1], "TEMPLATE-1 Deleted");
  EXPECT_EQ(box_texts()[3], "Deletion failed");
  EXPECT_TRUE(has("SUBTEMPLATE"));
}

// Each suite runs on both engines, false and true, and engine_name names the instances.
INSTANTIATE_TEST_SUITE_P(Engines, GeneralSettingsView, ::testing::Values(false, true), testing::engine_name);
INSTANTIATE_TEST_SUITE_P(Engines, MailboxesView, ::testing::Values(false, true), testing::engine_name);
INSTANTIATE_TEST_SUITE_P(Engines, ListsView, ::testing::Values(false, true), testing::engine_name);
INSTANTIATE_TEST_SUITE_P(Engines, TemplatesView, ::testing::Values(false, true), testing::engine_name);

}  // namespace
}  // namespace vexra::console
