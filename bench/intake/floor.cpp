/*
 * Times the least storage work an intake must do. For each submission it writes the files handed
 * back by the caller's function under root/store, then inserts the requested number of rows into a
 * fresh SQLite table inside one transaction. run_floor drives the loop and adds the time spent
 * only on file writes and on insert_rows. Making the files is left out of the timing. The rows
 * reuse the folder, name and size of the written files in turn.
 */
#include "floor.h"

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace vexra::bench {

namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Stmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Error db_error(sqlite3* db, const std::string& what) {
  // A null handle means sqlite3_open could not allocate one, so there is no message to read from
  // it.
  return Error{Errc::io, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory")};
}

Status exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return db_error(db, sql);
  return ok_status();
}

// What a row records of a written file.
struct Written {
  std::string folder;
  std::string name;
  std::int64_t size = 0;
};

Status insert_rows(const fs::path& file, const std::vector<Written>& files, std::int64_t rows) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open(file.c_str(), &raw);
  // Ownership is taken before rc is checked, because a handle returned on failure must still be
  // closed.
  Db db(raw, &sqlite3_close);
  if (rc != SQLITE_OK) return db_error(raw, "cannot open " + file.string());
  // On a floor.db that already holds DOCS, this fails and nothing is inserted.
  VEXRA_TRY(exec(db.get(), "CREATE TABLE DOCS (ID INTEGER PRIMARY KEY, FOLDER TEXT, NAME TEXT, SIZE INTEGER)"));
  VEXRA_TRY(exec(db.get(), "BEGIN"));
  sqlite3_stmt* raw_stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), "INSERT INTO DOCS (FOLDER, NAME, SIZE) VALUES (?, ?, ?)", -1, &raw_stmt,
                         nullptr) != SQLITE_OK)
    return db_error(db.get(), "cannot prepare the insert");
  Stmt stmt(raw_stmt, &sqlite3_finalize);
  for (std::int64_t i = 0; i < rows; ++i) {
    // Rows cycle over the written files. With 3 files and 7 rows, they use files 0, 1, 2, 0, 1, 2,
    // 0. With no files, every row has empty text and size 0.
    const Written& f = files.empty() ? Written{} : files[static_cast<std::size_t>(i) % files.size()];
    // SQLITE_TRANSIENT has SQLite copy the text, since the bound strings are not kept past the
    // step.
    sqlite3_bind_text(stmt.get(), 1, f.folder.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt.get(), 2, f.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt.get(), 3, static_cast<sqlite3_int64>(f.size));
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) return db_error(db.get(), "cannot insert");
    // Reset lets the same prepared statement run again, and the next iteration rebinds all three
    // values.
    sqlite3_reset(stmt.get());
  }
  return exec(db.get(), "COMMIT");
}

}  // namespace

Result<FloorRun> run_floor(const fs::path& root, int n, const FloorFiles& make, std::int64_t rows) {
  using Clock = std::chrono::steady_clock;
  FloorRun run;
  Clock::duration spent{};
  std::vector<Written> written;
  // Submissions are numbered from 1, as the FloorFiles contract expects.
  for (int i = 1; i <= n; ++i) {
    auto files = make(i);
    VEXRA_TRY(files);
    const auto start = Clock::now();
    for (const auto& f : *files) {
      const fs::path folder = root / "store" / f.folder;
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) return Error{Errc::io, "cannot make " + folder.string() + ": " + ec.message()};
      // Truncating means a rerun over the same root replaces files instead of appending.
      std::ofstream out(folder / f.name, std::ios::binary | std::ios::trunc);
      out.write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
      // The flush reports any failed write before its bytes are counted.
      if (!out.flush()) return Error{Errc::io, "cannot write " + (folder / f.name).string()};
      run.bytes += f.data.size();
      written.push_back({f.folder, f.name, static_cast<std::int64_t>(f.data.size())});
    }
    // Only the write loop is added, not the make(i) call above it.
    spent += Clock::now() - start;
  }
  const auto start = Clock::now();
  VEXRA_TRY(insert_rows(root / "floor.db", written, rows));
  spent += Clock::now() - start;
  run.wall_seconds = std::chrono::duration<double>(spent).count();
  return run;
}

}  // namespace vexra::bench
