/*
 * Keeps two tables of leaderboard rows in one SQLite file, and lets board reads go on while a
 * write is under way. Opening runs in a fixed order: inspect the file read-only, switch it to WAL,
 * apply the migrations, then start the checkpoint thread. Uploads, operator tools and migrations
 * share one writer connection, and once the store is open a mutex serializes them. Boards and
 * pings borrow a connection from a pool that grows on demand. SQLite failures surface as
 * StoreError, and deleting a row only stamps it, so board queries filter on that stamp.
 */
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "store.h"

namespace pts {

namespace {

// Equal scores are ranked by the shorter time, then by the lower id, so the order is total: 90
// points in 40 s comes before 90 in 45 s, and of two identical results the earlier row wins.
constexpr const char* kBoardSql =
    "SELECT id, player_name, time_s, score FROM records"
    " WHERE poem = ?1 AND level = ?2 AND deleted_at IS NULL"
    " ORDER BY score DESC, time_s ASC, id ASC LIMIT ?3";
constexpr const char* kInsertSql =
    "INSERT INTO records (poem, level, player_name, time_s, score, client_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The column order is a contract with ReadAdminRow, which reads by position. A NULL client_id
// comes out as an empty string.
constexpr const char* kAdminColumns =
    "SELECT id, poem, level, player_name, time_s, score, coalesce(client_id, ''), created_at,"
    " deleted_at IS NOT NULL FROM records";
constexpr const char* kDailyBoardSql =
    "SELECT id, player_name, time_s, score FROM daily_records"
    " WHERE day = ?1 AND deleted_at IS NULL"
    " ORDER BY score DESC, time_s ASC, id ASC LIMIT ?2";
constexpr const char* kDailyInsertSql =
    "INSERT INTO daily_records (day, poem, level, player_name, time_s, score, client_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
// The day comes last so that columns 0 to 8 match kAdminColumns and ReadAdminRow can read both.
constexpr const char* kDailyAdminColumns =
    "SELECT id, poem, level, player_name, time_s, score, coalesce(client_id, ''), created_at,"
    " deleted_at IS NOT NULL, day FROM daily_records";

// Owns one prepared statement and finalizes it on scope exit. It must be gone before its
// connection is closed, because sqlite3_close refuses a connection that still has statements. Bind
// positions count from 1, column positions from 0.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
  }
  ~Statement() { Finalize(); }
  // Can be called early and again later: the pointer is nulled, and finalizing null does nothing.
  void Finalize() {
    sqlite3_finalize(st_);
    st_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return st_; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may die before Step runs.
  void Text(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
  void Int(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
  void Null(int i) { sqlite3_bind_null(st_, i); }
  // SQLITE_ROW or SQLITE_DONE; anything else throws.
  int Step() {
    const int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(sqlite3_db_handle(st_)));
    return rc;
  }
  // Ends the statement's read as well as readying it for reuse. Clearing the bindings keeps one
  // row's values out of the next.
  void Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  std::string ColText(int i) {
    // The text is fetched before its byte count, since sqlite3_column_bytes then measures that
    // same UTF-8 form. SQL NULL becomes an empty string.
    const unsigned char* t = sqlite3_column_text(st_, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st_, i))) : std::string();
  }
  int64_t ColInt(int i) { return sqlite3_column_int64(st_, i); }

 private:
  sqlite3_stmt* st_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before err is freed, and freed before the throw, so the failure path
    // leaks nothing.
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw StoreError("sqlite: " + msg + " (" + sql + ")");
  }
}

sqlite3* OpenRaw(const std::string& path, int flags, int timeoutMs) {
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX drops SQLite's own locking per connection, so two threads must not use one
  // handle at once. Callers ensure that with writeMutex_, with the reader pool, or by keeping the
  // handle to one thread.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    // A failed open usually still yields a handle that has to be closed, and its message must be
    // read first. Closing null is harmless.
    sqlite3_close(db);
    throw StoreError("cannot open " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db, timeoutMs);
  return db;
}

// A connection of a database already checked by Open; switching to WAL waits for a lock
// like any statement, but SQLite does not apply the busy timeout to it, so it is retried.
sqlite3* OpenConnection(const std::string& path, int timeoutMs) {
  sqlite3* db = OpenRaw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, timeoutMs);
  // The deadline is checked only after a failed try, so even a timeout of 0 makes one attempt.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    try {
      // WAL mode stays with the file, but synchronous and foreign_keys belong to the connection
      // and must be set on each one. FULL syncs the WAL at every commit, so a finished upload
      // survives a power cut.
      Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
      return db;
    } catch (const StoreError&) {
      // Read before any other call on db, which would overwrite the code. Only lock conflicts are
      // retried; other errors close the handle and go on to the caller.
      const int code = sqlite3_errcode(db);
      if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > giveUp) {
        sqlite3_close(db);
        throw;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

// Takes the maximum rather than the last entry, and gives 0 for an empty list.
int LatestVersion() {
  int v = 0;
  for (const Migration& m : Migrations()) v = std::max(v, m.version);
  return v;
}

// Looks at what a file holds before anything writes to it: nothing, or our tables at a
// version this program knows, and a clean integrity check. Throws otherwise.
void CheckFile(const std::string& path, int timeoutMs) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0) return;  // a new database
  sqlite3* db = OpenRaw(path, SQLITE_OPEN_READONLY, timeoutMs);
  // Declared ahead of the statements below, so it is destroyed after them and the close finds none
  // open, also when a check throws.
  struct Close {
    sqlite3* db;
    ~Close() { sqlite3_close(db); }
  } close{db};
  std::vector<std::string> tables;
  {
    Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (st.Step() == SQLITE_ROW) tables.push_back(st.ColText(0));
  }
  if (tables.empty()) return;  // a new database
  if (std::find(tables.begin(), tables.end(), "schema_migrations") == tables.end())
    throw StoreError(path + " is not a poem-tiles-server database (it has no schema_migrations table); it was left as it is");
  {
    // An aggregate without GROUP BY yields exactly one row, so Step needs no test here. An empty
    // table counts as version 0.
    Statement st(db, "SELECT coalesce(max(version), 0) FROM schema_migrations");
    st.Step();
    const int found = static_cast<int>(st.ColInt(0));
    if (found > LatestVersion())
      throw StoreError(path + " is at schema version " + std::to_string(found) + ", newer than this server's " +
                       std::to_string(LatestVersion()) + ": run the newer server (the file was left as it is)");
  }
  // quick_check gives the single row "ok" for a sound file and otherwise one row per problem,
  // which are joined with "; " for the message.
  Statement check(db, "PRAGMA quick_check");
  std::string verdict;
  while (check.Step() == SQLITE_ROW) {
    if (!verdict.empty()) verdict += "; ";
    verdict += check.ColText(0);
  }
  if (verdict != "ok") throw StoreError(path + " is damaged (quick_check: " + verdict + "); restore it from a backup");
}

// Expects a statement that has just returned SQLITE_ROW, with the columns in the order of
// kAdminColumns.
AdminRow ReadAdminRow(Statement& st) {
  AdminRow r;
  r.id = st.ColInt(0);
  r.poem = st.ColText(1);
  r.level = static_cast<int>(st.ColInt(2));
  r.playerName = st.ColText(3);
  r.time = static_cast<int>(st.ColInt(4));
  r.score = static_cast<int>(st.ColInt(5));
  r.clientId = st.ColText(6);
  r.createdAt = st.ColText(7);
  r.deleted = st.ColInt(8) != 0;
  return r;
}

AdminRow ReadDailyAdminRow(Statement& st) {
  AdminRow r = ReadAdminRow(st);
  r.day = st.ColText(9);
  return r;
}

class SqliteStore final : public Store {
 public:
  // The order matters: CheckFile comes before OpenConnection because switching to WAL already
  // writes to the file, and Migrate comes before other connections are opened because they prepare
  // statements against its tables. Read-only mode skips the check, the migrations and the thread.
  SqliteStore(std::string path, StoreOptions options) : path_(std::move(path)), options_(options) {
    if (options_.readOnly) {
      // The operator's reading: the file as it is, even a read-only copy.
      writer_ = OpenRaw(path_, SQLITE_OPEN_READONLY, options_.timeoutMs);
      return;
    }
    CheckFile(path_, options_.timeoutMs);
    writer_ = OpenConnection(path_, options_.timeoutMs);
    Migrate();
    // Passive checkpoints beside the writer copy most of the WAL back into the database, so the
    // writer's own automatic checkpoint (which lets the WAL start over) has little left to do.
    checkpointer_ = std::thread([this] { Checkpoints(); });
  }
  ~SqliteStore() override {
    if (!checkpointer_.joinable()) {
      sqlite3_close(writer_);
      return;
    }
    {
      // Setting the flag under the mutex means the thread either sees it before it waits or gets
      // the wake-up; without the lock the notification could slip between its test and its wait.
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWake_.notify_one();
    // The thread closes its own connection before it ends. Joining it and clearing the pool first
    // leaves the writer as this store's last connection.
    checkpointer_.join();
    readers_.clear();
    sqlite3_close(writer_);  // the last connection to close checkpoints what is left
  }

  std::vector<BoardEntry> Board(const std::string& poem, int level) override {
    std::unique_ptr<Reader> reader = TakeReader();
    std::vector<BoardEntry> out;
    out.reserve(kBoardSize);
    try {
      Statement& st = reader->board;
      st.Text(1, poem);
      st.Int(2, level);
      st.Int(3, kBoardSize);
      while (st.Step() == SQLITE_ROW)
        out.push_back({st.ColInt(0), st.ColText(1), static_cast<int>(st.ColInt(2)), static_cast<int>(st.ColInt(3))});
      // Without the reset the pooled statement could hold its read snapshot open, and checkpoints
      // could not let the WAL start over.
      st.Reset();
    } catch (...) {
      reader->board.Reset();
      GiveReader(std::move(reader));
      throw;
    }
    GiveReader(std::move(reader));
    return out;
  }

  // All or nothing: one failing row rolls back the whole batch, daily rows included. An empty
  // batch commits an empty transaction and returns no ids.
  std::vector<int64_t> AddAll(const std::vector<Upload>& uploads) override {
    std::lock_guard lock(writeMutex_);
    std::vector<int64_t> ids;
    ids.reserve(uploads.size());
    // IMMEDIATE takes the write lock at once, so waiting for another process happens here under
    // the busy timeout and not halfway through the batch. It stands outside the try because a
    // failed BEGIN leaves nothing to roll back.
    Exec(writer_, "BEGIN IMMEDIATE");
    try {
      Statement st(writer_, kInsertSql);
      std::optional<Statement> daily;  // prepared when a batch holds a daily upload
      for (const Upload& u : uploads) {
        // The daily table's columns are the records' with the day in front.
        Statement& into = u.day.empty() ? st : (daily ? *daily : daily.emplace(writer_, kDailyInsertSql));
        // Position of the poem: 1 for a record, so the client id lands at 6; 2 for a daily upload,
        // so the day takes 1 and the client id lands at 7.
        const int at = u.day.empty() ? 1 : 2;
        if (!u.day.empty()) into.Text(1, u.day);
        into.Text(at, u.poem);
        into.Int(at + 1, u.level);
        into.Text(at + 2, u.playerName);
        into.Int(at + 3, u.time);
        into.Int(at + 4, u.score);
        if (u.clientId) into.Text(at + 5, *u.clientId); else into.Null(at + 5);
        into.Step();
        into.Reset();
        // The value belongs to the connection's latest insert, so it must be read before the next
        // one and under writeMutex_. Ids from the two tables can be equal within one batch.
        ids.push_back(sqlite3_last_insert_rowid(writer_));
      }
      Exec(writer_, "COMMIT");
    } catch (...) {
      // Uses the raw call instead of Exec so that a failing rollback cannot replace the error
      // being rethrown. The statements were already finalized on leaving the try block.
      sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return ids;
  }

  void Ping() override {
    std::unique_ptr<Reader> reader = TakeReader();
    try {
      // Reads a real table, so the query has to reach the database file; the count itself is not
      // used.
      Statement st(reader->db, "SELECT count(*) FROM schema_migrations");
      st.Step();
    } catch (...) {
      GiveReader(std::move(reader));
      throw;
    }
    GiveReader(std::move(reader));
  }

  // A failed read leaves as a StoreError from Ping, not as returned text; the text covers only
  // permission and space.
  std::string Problem() override {
    Ping();
    if (::access(path_.c_str(), W_OK) != 0) return path_ + " is not writable";
    // With 4096-byte blocks, 63 free ones make 258048 bytes and count as full, while 64 make
    // exactly 262144 and pass. If statvfs itself fails, no problem is reported.
    struct statvfs fs {};
    // A page or two is not enough for a commit; under a few hundred kilobytes uploads fail.
    if (::statvfs(path_.c_str(), &fs) == 0 && static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 256 * 1024)
      return "the disk of " + path_ + " is full";
    return {};
  }

  // Runs on the writer connection, so uploads wait until it is done. The first sort key is 0 for
  // live rows and 1 for deleted ones, which puts the deleted ones last.
  std::vector<AdminRow> List(const std::string& poem, int level) override {
    std::lock_guard lock(writeMutex_);
    Statement st(writer_, (std::string(kAdminColumns) +
                           " WHERE poem = ?1 AND level = ?2 ORDER BY deleted_at IS NOT NULL, score DESC, time_s, id").c_str());
    st.Text(1, poem);
    st.Int(2, level);
    std::vector<AdminRow> out;
    while (st.Step() == SQLITE_ROW) out.push_back(ReadAdminRow(st));
    return out;
  }

  bool Delete(int64_t id) override {
    std::lock_guard lock(writeMutex_);
    Statement st(writer_,
                 "UPDATE records SET deleted_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1 AND deleted_at IS NULL");
    st.Int(1, id);
    st.Step();
    // Deleting an unknown or already deleted id matches no row and returns false, so the first
    // deletion time is kept.
    return sqlite3_changes(writer_) > 0;
  }

  // The callback runs row by row with writeMutex_ held. It must not call a store method that takes
  // that mutex, or the thread blocks on itself; a slow callback also holds up uploads.
  void Export(const std::function<void(const AdminRow&)>& row) override {
    std::lock_guard lock(writeMutex_);
    Statement st(writer_, (std::string(kAdminColumns) + " ORDER BY id").c_str());
    while (st.Step() == SQLITE_ROW) row(ReadAdminRow(st));
  }

  int SchemaVersion() override {
    std::lock_guard lock(writeMutex_);
    Statement st(writer_, "SELECT coalesce(max(version), 0) FROM schema_migrations");
    st.Step();
    return static_cast<int>(st.ColInt(0));
  }

  std::vector<BoardEntry> DailyBoard(const std::string& day) override {
    std::unique_ptr<Reader> reader = TakeReader();
    std::vector<BoardEntry> out;
    try {
      // This statement lives only inside the try block, so it is finalized before the reader goes
      // back to the pool, on success and on failure.
      Statement st(reader->db, kDailyBoardSql);
      st.Text(1, day);
      st.Int(2, kBoardSize);
      while (st.Step() == SQLITE_ROW)
        out.push_back({st.ColInt(0), st.ColText(1), static_cast<int>(st.ColInt(2)), static_cast<int>(st.ColInt(3))});
    } catch (...) {
      GiveReader(std::move(reader));
      throw;
    }
    GiveReader(std::move(reader));
    return out;
  }

  std::vector<AdminRow> ListDaily(const std::string& day) override {
    std::lock_guard lock(writeMutex_);
    Statement st(writer_, (std::string(kDailyAdminColumns) +
                           " WHERE day = ?1 ORDER BY deleted_at IS NOT NULL, score DESC, time_s, id").c_str());
    st.Text(1, day);
    std::vector<AdminRow> out;
    while (st.Step() == SQLITE_ROW) out.push_back(ReadDailyAdminRow(st));
    return out;
  }

  bool DeleteDaily(int64_t id) override {
    std::lock_guard lock(writeMutex_);
    Statement st(writer_,
                 "UPDATE daily_records SET deleted_at = strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id = ?1 AND deleted_at IS NULL");
    st.Int(1, id);
    st.Step();
    return sqlite3_changes(writer_) > 0;
  }

  void ExportDaily(const std::function<void(const AdminRow&)>& row) override {
    std::lock_guard lock(writeMutex_);
    Statement st(writer_, (std::string(kDailyAdminColumns) + " ORDER BY id").c_str());
    while (st.Step() == SQLITE_ROW) row(ReadDailyAdminRow(st));
  }

 private:
  // Each migration has its own transaction, holding both the schema change and its number. If the
  // third fails, the first two stay recorded and the next start resumes at the third.
  void Migrate() {
    Exec(writer_, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
    for (const Migration& m : Migrations()) {
      // The write lock is taken before the version is looked up, so of two processes starting
      // together the second waits, then finds the row and skips the change.
      Exec(writer_, "BEGIN IMMEDIATE");
      try {
        Statement has(writer_, "SELECT 1 FROM schema_migrations WHERE version = ?1");
        has.Int(1, m.version);
        if (has.Step() != SQLITE_ROW) {
          Exec(writer_, m.sqlite);
          Statement mark(writer_, "INSERT INTO schema_migrations (version, applied_at) VALUES (?1, strftime('%Y-%m-%dT%H:%M:%fZ','now'))");
          mark.Int(1, m.version);
          mark.Step();
        }
        Exec(writer_, "COMMIT");
      } catch (...) {
        sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
  }

  // Body of the checkpoint thread, on a connection of its own so that it never touches writer_. It
  // wakes every 200 ms until stopping_ is set.
  void Checkpoints() {
    sqlite3* db = nullptr;
    try {
      db = OpenConnection(path_, options_.timeoutMs);
    } catch (const StoreError&) {
      return;  // commits then only grow the WAL; the next start checkpoints it
    }
    std::unique_lock lock(checkpointMutex_);
    while (!checkpointWake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; })) {
      // The mutex is released during the checkpoint so the destructor can set stopping_ without
      // waiting for disk work. A passive checkpoint copies what it can without waiting for readers
      // or the writer, and what remains is left for a later round.
      lock.unlock();
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
    sqlite3_close(db);
  }

  // A reading connection with the board's statement prepared once for its whole life; the
  // database file mapped into memory, so a board's pages are read without a copy.
  struct Reader {
    sqlite3* db;
    Statement board;
    explicit Reader(sqlite3* d) : db(d), board((Exec(d, "PRAGMA mmap_size=268435456; PRAGMA cache_size=-8192"), d), kBoardSql) {}
    ~Reader() {
      // Member destructors run only after this body, so the statement is finalized by hand before
      // the close.
      board.Finalize();
      sqlite3_close(db);
    }
  };

  // Hands over the most recently returned reader, or opens one when none is idle. The pool thus
  // grows to the highest number of simultaneous reads and shrinks only in the destructor. Each
  // reader taken must come back through GiveReader.
  std::unique_ptr<Reader> TakeReader() {
    {
      std::lock_guard lock(readMutex_);
      if (!readers_.empty()) {
        std::unique_ptr<Reader> r = std::move(readers_.back());
        readers_.pop_back();
        return r;
      }
    }
    // Opened outside readMutex_, so a slow open does not stall threads that could reuse a pooled
    // reader.
    sqlite3* db = OpenConnection(path_, options_.timeoutMs);
    try {
      return std::make_unique<Reader>(db);
    } catch (...) {
      // When Reader's constructor throws, its destructor does not run, so the handle is still ours
      // to close.
      sqlite3_close(db);
      throw;
    }
  }
  void GiveReader(std::unique_ptr<Reader> r) {
    std::lock_guard lock(readMutex_);
    readers_.push_back(std::move(r));
  }

  std::string path_;
  StoreOptions options_;
  sqlite3* writer_ = nullptr;
  // Guards writer_ and any transaction on it. It is not recursive.
  std::mutex writeMutex_;
  std::mutex readMutex_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  // Guarded by checkpointMutex_.
  bool stopping_ = false;
  std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& dataDir, StoreOptions options) {
  const std::string path = dataDir + "/records.sqlite3";
  std::error_code ec;
  if (options.readOnly || !options.create) {
    if (!std::filesystem::is_regular_file(path, ec)) throw StoreError("no database at " + path);
    return std::make_unique<SqliteStore>(path, options);
  }
  // An existing folder is not an error here; ec is set only when the path cannot be made a
  // directory.
  std::filesystem::create_directories(dataDir, ec);
  if (ec) throw StoreError("cannot create " + dataDir + ": " + ec.message());
  return std::make_unique<SqliteStore>(path, options);
}

}  // namespace pts
