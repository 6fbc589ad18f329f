// Deleting and archiving one register document with everything that hangs on it: a run
// killed at any step leaves the document, after the next start, whole where it was, whole in
// the archive, or deleted entirely; editions without a parts database remove documents too;
// a task leaves with its documents. On SQLite files and on PostgreSQL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>

#include "console/removal.h"
#include "console/task_view.h"
#include "core/databases.h"
#include "core/local_config.h"
#include "core/server_settings.h"
#include "docreg/document_removal.h"
#include "docreg/register_read.h"
#include "docreg/register_write.h"
#include "docreg_site.h"
#include "support/server_fixture.h"
#include "support/run_vexra.h"

namespace vexra::docreg {
namespace {

namespace fs = std::filesystem;
using platform::ui::Answer;
using testing::read_file;
using testing::write_file;

const char* const kNumber = "DOC7";
const char* const kSheet = "01";

enum class Where { live, archived, deleted };

const char* where_name(Where w) {
  return w == Where::live ? "live" : w == Where::archived ? "archived" : "deleted";
}

class RemovalDocuments : public testing::DocregSiteOn<testing::ServerFixture> {
 protected:
  void SetUp() override {
    DocregSiteOn::SetUp();
    if (IsSkipped()) return;
    storage_ = f_.dir / "store" / "P1";
    fs::create_directories(storage_);
    auto& s = f_.server.settings;
    s.RealNames = false;
    s.MapDwgToPartno = true;
    s.PartsEnabled = true;
    file_document();
  }

  // Back to the document as filed, nothing archived and nothing pending.
  void reset() {
    for (auto [key, table] : std::vector<std::pair<const char*, const char*>>{
             {"MAIN", "NEWMAIN"}, {"MAIN", "FOLDERTBL"}, {"MAIN", "HISTORY"}, {"MAIN", "DEVHISTORY"},
             {"MAIN", "TREEGROUP"}, {"ARCH", "NEWMAIN"}, {"ARCH", "FOLDERTBL"}, {"ARCH", "HISTORY"},
             {"ARCH", "DEVHISTORY"}, {"ARCH", "TREEGROUP"}, {"ARCH", "PARTSLISTBL"}, {"ARCH", "PARTS"},
             {"PARTSDB", "PARTSLISTBL"}, {"PARTSDB", "PARTS"}, {"PARTSDB", "GROUPTBL"}}) {
      exec(key, table, "DELETE FROM {T}");
    }
    for (const fs::path& folder : {storage_, archive_folder(), f_.central() / "REMOVALS"}) fs::remove_all(folder);
    fs::create_directories(storage_);
    file_document();
  }

  // DOC7 sheet 01 in MAIN with two stored files, its folder (own row and one link), a
  // revision and a development history, a tree group, a parts list on two sheets and its part.
  void file_document() {
    for (const char* ext : {".PDF", ".XLS"}) write_file(storage_ / (std::string("DOC7_01_A") + ext), ext);
    DocumentRecord r;
    r.DWGNO = kNumber;
    r.SHEETNO = kSheet;
    r.DBSOURCE = "MAIN";
    r.DRGNO = "DOC7_01_A";
    r.FILEDESC = (storage_ / "DOC7_01_A").string();
    r.EXT = ".PDF";
    r.REVDESCRIPTION = "A";
    r.PARTNO = kNumber;
    r.ISSUE = "PRELIM";
    r.TITLE = "Site plan";
    std::string n = kNumber, s = kSheet, key = "MAIN", note;
    ASSERT_TRUE(fnSaveDoc(server(), n, s, "NEW", key, r, note)) << note;
    insert("KRVDB", "FOLDERTBL", {{"FDWGNO", kNumber}, {"FSHEETNO", kSheet}, {"FPROJECT", "P1"},
                                  {"FDBSOURCE", "MAIN"}, {"CDWGNO", kNumber}, {"CSHEETNO", kSheet},
                                  {"CDBSOURCE", "MAIN"}});
    insert("KRVDB", "FOLDERTBL", {{"FDWGNO", kNumber}, {"FSHEETNO", kSheet}, {"FPROJECT", ""},
                                  {"FDBSOURCE", "MAIN"}, {"CDWGNO", "KID1"}, {"CSHEETNO", "01"},
                                  {"CDBSOURCE", "MAIN"}});
    insert("KRVDB", "HISTORY", {{"Dwgno", kNumber}, {"Sheetno", kSheet}, {"Revfrom", "-"}, {"Revto", "A"},
                                {"revDate", "01-01-2026"}, {"Revby", "jo"}, {"reason", "filed"}, {"WfId", ""}});
    insert("KRVDB", "DEVHISTORY", {{"Dwgno", kNumber}, {"Sheetno", kSheet}, {"Revfrom", "1"}, {"revDate", "d"},
                                   {"revtime", "t"}, {"Revby", "jo"}, {"reason", "draft"}});
    insert("KRVDB", "TREEGROUP", {{"DWGNO", kNumber}, {"SHEETNO", kSheet}, {"CONTAINER", "Plans"}});
    insert("PARTSDB", "PARTSLISTBL",
           {{"Dwgno", kNumber}, {"Sheetno", "01"}, {"PartNo", "P-1"}, {"Quantity", 2}, {"Dwlabel", "L1"}});
    insert("PARTSDB", "PARTSLISTBL",
           {{"Dwgno", kNumber}, {"Sheetno", "02"}, {"PartNo", "P-2"}, {"Quantity", 1}, {"Dwlabel", "L2"}});
    insert("PARTSDB", "PARTS", {{"PartNo", kNumber}, {"DESC", "Site plan part"}, {"Group", "G1"}});
  }

  std::size_t count(const std::string& key, const std::string& table, const std::string& column,
                    const std::string& value = kNumber) {
    return rows(key, table, "SELECT * FROM {T} WHERE " + platform::db::quote_ident(column) + " = ?", {value}).size();
  }
  std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
    return out;
  }
  fs::path archive_folder() const { return f_.central() / "OLDIDG"; }

  // The document whole in one place, nothing of it anywhere else, and no removal pending.
  void expect_document(Where w) {
    SCOPED_TRACE(where_name(w));
    const bool live = w == Where::live, archived = w == Where::archived;
    EXPECT_EQ(count("MAIN", "NEWMAIN", "DWGNO"), live ? 1u : 0u);
    EXPECT_EQ(count("ARCH", "NEWMAIN", "DWGNO"), archived ? 1u : 0u);
    const std::set<std::string> stored{"DOC7_01_A.PDF", "DOC7_01_A.XLS"};
    EXPECT_EQ(files_in(storage_), live ? stored : std::set<std::string>{});
    const std::set<std::string> moved{"DDOC7_01_A.PDF", "DDOC7_01_A.XLS"};
    EXPECT_EQ(files_in(archive_folder()), archived ? moved : std::set<std::string>{});
    if (archived) {
      EXPECT_EQ(read_file(archive_folder() / "DDOC7_01_A.XLS"), ".XLS");
    }
    if (live) {
      EXPECT_EQ(read_file(storage_ / "DOC7_01_A.PDF"), ".PDF");
    }
    EXPECT_EQ(count("MAIN", "FOLDERTBL", "FDWGNO"), live ? 2u : 0u);
    EXPECT_EQ(count("ARCH", "FOLDERTBL", "FDWGNO"), archived ? 2u : 0u);
    EXPECT_EQ(count("MAIN", "DEVHISTORY", "Dwgno"), live ? 1u : 0u);
    EXPECT_EQ(count("ARCH", "DEVHISTORY", "Dwgno"), archived ? 1u : 0u);
    EXPECT_EQ(count("ARCH", "HISTORY", "Dwgno"), archived ? 1u : 0u);
    EXPECT_EQ(count("PARTSDB", "PARTS", "PartNo"), live ? 1u : 0u);
    EXPECT_EQ(count("ARCH", "PARTS", "PartNo"), archived ? 1u : 0u);
    EXPECT_EQ(count("ARCH", "PARTSLISTBL", "Dwgno"), archived ? 1u : 0u);
    const auto sheets = rows("PARTSDB", "PARTSLISTBL", "SELECT * FROM {T} WHERE \"DWGNO\" = ? ORDER BY \"SHEETNO\"",
                             {kNumber});
    // A deletion takes the document's own sheet; an archive every sheet of the number.
    EXPECT_EQ(sheets.size(), live ? 2u : w == Where::deleted ? 1u : 0u);
    if (w != Where::deleted) {
      EXPECT_EQ(count("MAIN", "HISTORY", "Dwgno"), live ? 1u : 0u);
      EXPECT_EQ(count("MAIN", "TREEGROUP", "DWGNO"), live ? 1u : 0u);
      EXPECT_EQ(count("ARCH", "TREEGROUP", "DWGNO"), archived ? 1u : 0u);
    }
    EXPECT_TRUE(files_in(f_.central() / "REMOVALS").empty());
  }

  Result<bool> archive() {
    DocumentRecord r;
    std::string key = "MAIN";
    auto found = ReadRdb(server(), kNumber, kSheet, key, r);
    if (!found) return found.error();
    if (!*found) return Error(Errc::not_found, "DOC7 is not in MAIN");
    return ArchiveDocument(server(), r, false);
  }
  Result<bool> delete_document() {
    std::string key = "MAIN";
    return DeleteDocument(server(), kNumber, kSheet, key, DeleteChoices::all());
  }

  // Runs the removal in a child that is killed at `step`; true when the kill came, false when
  // the removal ran to its end (a step this engine never passes).
  bool killed_at(const std::string& step, bool archiving) {
    close_connections();
    if (f_.server.db.desktop) f_.server.db.desktop->close();
    const pid_t pid = fork();
    if (pid == 0) {
      f_.server.docreg.removal_step = [step](const std::string& at) {
        if (at == step) raise(SIGKILL);
      };
      auto done = archiving ? archive() : delete_document();
      _exit(done.ok() && *done ? 0 : 3);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << step;
      return false;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << step;
    return true;
  }

  // The next start of the server, as a scheduler starts it.
  void restart() {
    close_connections();
    EXPECT_EQ(testing::run_vexra(f_.dir.path(), {"[START=CHECKTASK]", "[END=AUTO]"}), 0);
  }

  fs::path storage_;
};

struct KillCase {
  const char* step;
  Where after;  // where the document is once the next start has run
  // A step between the commits of two databases: SQLite files only, since PostgreSQL holds
  // every key in one database and commits once.
  bool between_commits() const { return std::isdigit(static_cast<unsigned char>(std::string(step).back())); }
};

TEST_P(RemovalDocuments, KilledArchiveIsWholeOnOneSideAfterTheNextStart) {
  // Before its intent is on record nothing has happened; once the archive database holds the
  // copy, the next start completes the move.
  for (const KillCase c : {KillCase{"archive:rows", Where::live}, {"archive:intent", Where::live},
                           {"archive:copied", Where::live}, {"archive:commit1", Where::archived},
                           {"archive:commit2", Where::archived}, {"archive:committed", Where::archived},
                           {"archive:files", Where::archived}}) {
    SCOPED_TRACE(c.step);
    reset();
    ASSERT_FALSE(HasFatalFailure());
    const bool killed = killed_at(c.step, true);
    EXPECT_EQ(killed, !GetParam() || !c.between_commits());
    restart();
    expect_document(killed ? c.after : Where::archived);
  }
}

TEST_P(RemovalDocuments, KilledDeletionIsFinishedByTheNextStart) {
  for (const KillCase c : {KillCase{"delete:rows", Where::live}, {"delete:intent", Where::deleted},
                           {"delete:commit1", Where::deleted}, {"delete:committed", Where::deleted},
                           {"delete:files", Where::deleted}}) {
    SCOPED_TRACE(c.step);
    reset();
    ASSERT_FALSE(HasFatalFailure());
    const bool killed = killed_at(c.step, false);
    EXPECT_EQ(killed, !GetParam() || !c.between_commits());
    restart();
    expect_document(killed ? c.after : Where::deleted);
  }
}

TEST_P(RemovalDocuments, RemovalsThatRunToTheirEndLeaveNothingPending) {
  auto archived = archive();
  ASSERT_TRUE(archived.ok()) << archived.error().message;
  EXPECT_TRUE(*archived);
  expect_document(Where::archived);
  reset();
  auto deleted = delete_document();
  ASSERT_TRUE(deleted.ok()) << deleted.error().message;
  EXPECT_TRUE(*deleted);
  expect_document(Where::deleted);
}

// An edition without the parts database (SQLite: no KRVPART file is opened; PostgreSQL: no
// parts tables) deletes and archives documents all the same.
TEST_P(RemovalDocuments, EditionWithoutPartsDatabaseDeletesAndArchives) {
  auto lines = core::read_local_config_lines(core::local_config_file(server()));
  ASSERT_TRUE(lines.ok());
  lines->product_type = "DVLPLUS";
  ASSERT_TRUE(core::WriteLocalConfig(server(), *lines).ok());
  if (GetParam()) {
    for (const char* table : {"PARTSLISTBL", "PARTS", "GROUPTBL"}) exec("PARTSDB", table, "DROP TABLE {T}");
  }
  core::CloseAllDatabases(server());
  ASSERT_TRUE(core::LoadLocalConfig(server()).ok());
  ASSERT_FALSE(server().db.keys.count("PARTS") && server().db.keys["PARTS"]);
  server().settings.MapDwgToPartno = true;
  server().settings.PartsEnabled = true;  // the setting alone does not make the database

  auto archived = archive();
  ASSERT_TRUE(archived.ok()) << archived.error().message;
  EXPECT_TRUE(*archived);
  EXPECT_EQ(count("MAIN", "NEWMAIN", "DWGNO"), 0u);
  EXPECT_EQ(count("ARCH", "NEWMAIN", "DWGNO"), 1u);
  EXPECT_EQ(count("ARCH", "FOLDERTBL", "FDWGNO"), 2u);
  EXPECT_EQ(files_in(archive_folder()).size(), 2u);

  // The same document again in MAIN, deleted this time.
  exec("ARCH", "NEWMAIN", "DELETE FROM {T}");
  exec("ARCH", "FOLDERTBL", "DELETE FROM {T}");
  fs::remove_all(archive_folder());
  for (const char* ext : {".PDF", ".XLS"}) write_file(storage_ / (std::string("DOC7_01_A") + ext), ext);
  DocumentRecord r;
  r.DWGNO = kNumber;
  r.SHEETNO = kSheet;
  r.DBSOURCE = "MAIN";
  r.FILEDESC = (storage_ / "DOC7_01_A").string();
  r.PARTNO = kNumber;
  std::string n = kNumber, s = kSheet, key = "MAIN", note;
  ASSERT_TRUE(fnSaveDoc(server(), n, s, "NEW", key, r, note)) << note;
  auto deleted = delete_document();
  ASSERT_TRUE(deleted.ok()) << deleted.error().message;
  EXPECT_TRUE(*deleted);
  EXPECT_EQ(count("MAIN", "NEWMAIN", "DWGNO"), 0u);
  EXPECT_TRUE(files_in(storage_).empty());
  for (const auto& b : f_.host.boxes) EXPECT_EQ(b.text.find("OpenDBTable"), std::string::npos) << b.text;
}

// An archive without PARTSLISTBL cannot take the parts lists: they stay in the parts
// database, whole, and the log says so; the rest of the document is archived.
TEST_P(RemovalDocuments, PartsListsStayWhenTheArchiveCannotTakeThem) {
  exec("ARCH", "PARTSLISTBL", "DROP TABLE {T}");
  auto archived = archive();
  ASSERT_TRUE(archived.ok()) << archived.error().message;
  EXPECT_TRUE(*archived);
  EXPECT_EQ(count("ARCH", "NEWMAIN", "DWGNO"), 1u);
  EXPECT_EQ(count("PARTSDB", "PARTSLISTBL", "Dwgno"), 2u);
  EXPECT_NE(f_.daily_log().find("The parts lists of DOC7 stay in the parts database"), std::string::npos)
      << f_.daily_log();
}

DOCREG_ENGINES(RemovalDocuments);

// Deleting tasks, from the removal window (every task of a submission) and from the task view
// (one task), takes their TASKDOC rows with them and leaves other tasks' documents alone.
class RemovedTasks : public testing::DocregSiteOn<testing::ServerFixture> {
 protected:
  void SetUp() override {
    DocregSiteOn::SetUp();
    if (IsSkipped()) return;
    for (auto [task, sub] : {std::pair{"T1", "SUB1"}, {"T2", "SUB1"}, {"T3", "SUB2"}}) {
      insert("VEXRA", "TASKLIST", {{"TASKID", task}, {"SUBID", sub}, {"TaskType", "SYNC"}});
      insert("VEXRA", "TASKDOC", {{"TASKID", task}, {"DWGNO", std::string(sub) + "/A"}, {"SHEETNO", "01"},
                                  {"DBSOURCE", "MAIN"}});
    }
  }
  std::size_t docs_of(const std::string& task) {
    return rows("VEXRA", "TASKDOC", "SELECT * FROM {T} WHERE \"TASKID\" = ?", {task}).size();
  }
};

TEST_P(RemovedTasks, TasksLeaveWithTheirDocuments) {
  ASSERT_TRUE(console::subDeleteSubTasks(server(), "SUB1").ok());
  EXPECT_TRUE(rows("VEXRA", "TASKLIST", "SELECT * FROM {T} WHERE \"SUBID\" = 'SUB1'").empty());
  EXPECT_EQ(docs_of("T1") + docs_of("T2"), 0u);
  EXPECT_EQ(docs_of("T3"), 1u);

  f_.host.answers = {Answer::yes, Answer::ok};
  EXPECT_TRUE(console::subDeleteTask(server(), "T3"));
  EXPECT_TRUE(rows("VEXRA", "TASKLIST", "SELECT * FROM {T}").empty());
  EXPECT_EQ(docs_of("T3"), 0u);
}

DOCREG_ENGINES(RemovedTasks);

}  // namespace
}  // namespace vexra::docreg
