/*
 * Times a baseline intake built from plain system calls and SQLite. For each of `n` submissions it
 * writes the attachments and derived files into a per-submission work folder, copies some of them
 * into a storage tree, delivers a synced receipt to an outbox, renames the mail from inbox to
 * filed, appends log lines, inserts rows in one transaction, and then removes the work folder.
 * `write_file` and `append_file` wrap open, write and close. `Db` owns the SQLite handle and the
 * prepared insert until the function returns. Making the attachments and placing the mail in the
 * inbox happen before each timed span starts.
 */
#include "same_files_floor.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace vexra::bench {

namespace {

// `write` may take fewer bytes than asked, so the loop goes on from `done`. A return of 0 or -1
// stops it as a failure. An existing file is truncated, and with `sync` the `fsync` runs before
// `close`.
Status write_file(const fs::path& path, std::string_view data, bool sync) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error{Errc::io, "cannot make " + path.string() + ": " + std::strerror(errno)};
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (ok && sync) ok = ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return Error{Errc::io, "cannot write " + path.string()};
  return ok_status();
}

// `O_APPEND` puts each call at the end of the file. There is a single `write`, so a short write
// counts as a failure rather than being continued.
Status append_file(const fs::path& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Error{Errc::io, "cannot open " + path.string()};
  const bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  ::close(fd);
  if (!ok) return Error{Errc::io, "cannot append to " + path.string()};
  return ok_status();
}

// `sqlite3_finalize` and `sqlite3_close` both accept null pointers, so an early return before the
// open or the prepare still unwinds through this destructor.
struct Db {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  ~Db() {
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  Status exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      return Error{Errc::io, std::string(sql) + ": " + sqlite3_errmsg(db)};
    return ok_status();
  }
};

}  // namespace

Result<FloorRun> run_same_files_floor(const fs::path& root, int n, const FloorFiles& make,
                                      const SameFilesShape& shape) {
  using Clock = std::chrono::steady_clock;
  const fs::path work = root / "work", store = root / "store", outbox = root / "outbox", inbox = root / "inbox",
                 filed = root / "filed";
  for (const auto& d : {work, store, outbox, inbox, filed}) fs::create_directories(d);
  Db db;
  if (sqlite3_open((root / "floor.db").c_str(), &db.db) != SQLITE_OK) return Error{Errc::io, "cannot open floor.db"};
  // A plain `CREATE TABLE` fails if `floor.db` already holds `ROWS`, so `root` must not hold a
  // previous run's database.
  VEXRA_TRY(db.exec("CREATE TABLE ROWS (ID INTEGER PRIMARY KEY, SUB TEXT, KIND INTEGER, TEXT TEXT)"));
  if (sqlite3_prepare_v2(db.db, "INSERT INTO ROWS (SUB, KIND, TEXT) VALUES (?, ?, ?)", -1, &db.insert, nullptr) !=
      SQLITE_OK)
    return Error{Errc::io, "cannot prepare the insert"};
  // These buffers are built once, outside the timed spans. With the default `log_lines` of 100,
  // each submission appends 100 copies of the line.
  const std::string workbook(shape.workbook_bytes, 'w'), receipt(shape.receipt_bytes, 'r');
  std::string log_lines;
  for (int i = 0; i < shape.log_lines; ++i) log_lines += "12:00:00\tA line of the daily log of about this length\n";

  FloorRun run;
  // Only the per-submission spans are added up, so the `make` calls and the inbox writes are left
  // out.
  Clock::duration spent{};
  for (int i = 1; i <= n; ++i) {
    auto files = make(i);
    VEXRA_TRY(files);
    const std::string mail_name = "mail" + std::to_string(i);
    VEXRA_TRY(write_file(inbox / mail_name, "x", false));  // the mail itself arrives before the run
    const auto start = Clock::now();
    const fs::path folder = work / std::to_string(i), shelf = store / std::to_string(i);
    fs::create_directory(folder);
    fs::create_directory(shelf);
    for (const auto& f : *files) {
      VEXRA_TRY(write_file(folder / f.name, f.data, false));
      run.bytes += f.data.size();
      const auto ends = [&](const char* ext) {
        // The last four characters are compared without case, so "A.ZIP" matches ".zip". A name of
        // exactly four characters never matches because of `size() > 4`.
        return f.name.size() > 4 && strcasecmp(f.name.c_str() + f.name.size() - 4, ext) == 0;
      };
      const bool zip = ends(".zip"), drawing = ends(".pdf");
      // A zip gets a second copy named name.zip.pdf in the work folder. Zips and PDFs alike go to
      // the shelf as name + ".pdf". `run.bytes` counts each attachment only once.
      if (zip) VEXRA_TRY(write_file(folder / (f.name + ".pdf"), f.data, false));  // its expansion
      if (zip || drawing) VEXRA_TRY(write_file(shelf / (f.name + ".pdf"), f.data, false));
    }
    VEXRA_TRY(write_file(folder / "workbook.xlsx", workbook, false));
    VEXRA_TRY(write_file(shelf / "workbook.xlsx", workbook, false));
    VEXRA_TRY(write_file(folder / "receipt.txt", receipt, false));
    // The outbox mail is the only file synced to disk.
    VEXRA_TRY(write_file(outbox / (mail_name + ".eml"), receipt, true));
    if (std::rename((inbox / mail_name).c_str(), (filed / mail_name).c_str()) != 0)
      return Error{Errc::io, "cannot move " + mail_name};
    VEXRA_TRY(append_file(root / "daily.log", log_lines));
    // `BEGIN IMMEDIATE` takes the write lock at once, so all of one submission's rows commit
    // together.
    VEXRA_TRY(db.exec("BEGIN IMMEDIATE"));
    for (std::int64_t r = 0; r < shape.rows_per_submission; ++r) {
      // `SQLITE_TRANSIENT` has SQLite copy the name. The literal uses `SQLITE_STATIC` because it
      // lives for the whole program. The reset lets the statement run again.
      sqlite3_bind_text(db.insert, 1, mail_name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(db.insert, 2, r);
      sqlite3_bind_text(db.insert, 3, "a row of the register or the log", -1, SQLITE_STATIC);
      if (sqlite3_step(db.insert) != SQLITE_DONE) return Error{Errc::io, "cannot insert"};
      sqlite3_reset(db.insert);
    }
    VEXRA_TRY(db.exec("COMMIT"));
    fs::remove_all(folder);
    spent += Clock::now() - start;
  }
  // `wall_seconds` is the sum of the timed spans, not the elapsed time since the call began.
  run.wall_seconds = std::chrono::duration<double>(spent).count();
  return run;
}

}  // namespace vexra::bench
