#include "backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace pts {

namespace {

namespace fs = std::filesystem;

std::string DatabasePath(const std::string& dataDir) { return dataDir + "/records.sqlite3"; }

int Fail(const std::string& message) {
  std::fprintf(stderr, "poem-tiles-server: %s\n", message.c_str());
  return 1;
}

// An open connection, closed when it goes.
class Db {
 public:
  // Never creates a database unless asked to.
  Db(const std::string& path, bool create) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  sqlite3* get() const { return db_; }
  const std::string& error() const { return error_; }

  // The rows of a one-column query as text; nothing when it fails (error() says why).
  std::optional<std::vector<std::string>> Column(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
      error_ = sqlite3_errmsg(db_);
      return std::nullopt;
    }
    std::vector<std::string> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return std::nullopt;
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

// Copies every page of from into to in one read transaction of from (so that the copy is
// the database as it stood when the copy began; in WAL mode writers go on meanwhile).
std::string CopyDatabase(sqlite3* from, sqlite3* to) {
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) return sqlite3_errmsg(to);
  int rc = SQLITE_OK;
  for (int tries = 0; tries < 200; ++tries) {
    rc = sqlite3_backup_step(b, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? "the database stayed locked" : sqlite3_errstr(rc);
  return {};
}

// Empty when the database at db is sound and holds the service's tables; else what is wrong.
std::string Problems(Db& db, long long* records) {
  std::optional<std::vector<std::string>> check = db.Column("PRAGMA integrity_check");
  if (!check) return db.error();
  if (check->size() != 1 || check->front() != "ok") {
    std::string out;
    for (const std::string& line : *check) out += "\n  " + line;
    return "the integrity check failed:" + out;
  }
  std::optional<std::vector<std::string>> count = db.Column("SELECT count(*) FROM records");
  if (!count || count->empty()) return "no records table: not a leaderboard database (" + db.error() + ")";
  if (records) *records = std::stoll(count->front());
  return {};
}

// Whether a connection of another process has the database open: every connection to a
// WAL database holds a shared lock on the "dead man switch" byte of its -shm file (byte 128
// in SQLite's Unix locking protocol) for as long as it is open.
bool OpenElsewhere(const std::string& dbPath) {
  const int fd = open((dbPath + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 128;
  lock.l_len = 1;
  const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held;
}

std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
  return buf;
}

void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

int BackupSqlite(const std::string& dataDir, const std::string& file) {
  const std::string source = DatabasePath(dataDir);
  if (!fs::exists(source)) return Fail("no database at " + source);
  std::error_code ec;
  if (fs::exists(file, ec)) return Fail(file + " exists already; name a new file");
  const std::string partial = file + ".partial";
  fs::remove(partial, ec);
  long long records = 0;
  {
    Db from(source, false);
    if (!from.get()) return Fail("cannot open " + source + ": " + from.error());
    Db to(partial, true);
    if (!to.get()) return Fail("cannot write " + partial + ": " + to.error());
    if (std::string err = CopyDatabase(from.get(), to.get()); !err.empty()) {
      fs::remove(partial, ec);
      return Fail("the copy failed: " + err);
    }
    // One self-contained file: the copy does not keep the live database's WAL mode.
    sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (std::string err = Problems(to, &records); !err.empty()) {
      fs::remove(partial, ec);
      return Fail("the copy does not check: " + err);
    }
  }
  fs::rename(partial, file, ec);
  if (ec) return Fail("cannot name the copy " + file + ": " + ec.message());
  SyncFolder(fs::path(file).parent_path());
  std::printf("backed up %lld records from %s to %s\n", records, source.c_str(), file.c_str());
  return 0;
}

int CheckSqlite(const std::string& dataDir) {
  const std::string path = DatabasePath(dataDir);
  if (!fs::exists(path)) return Fail("no database at " + path);
  Db db(path, false);
  if (!db.get()) return Fail("cannot open " + path + ": " + db.error());
  long long records = 0;
  if (std::string err = Problems(db, &records); !err.empty()) return Fail(path + ": " + err);
  std::printf("ok: %s holds %lld records\n", path.c_str(), records);
  return 0;
}

int RestoreSqlite(const std::string& file, const std::string& dataDir) {
  if (!fs::exists(file)) return Fail("no backup at " + file);
  long long records = 0;
  Db from(file, false);
  if (!from.get()) return Fail("cannot open " + file + ": " + from.error());
  if (std::string err = Problems(from, &records); !err.empty()) return Fail(file + " cannot be restored: " + err);
  const std::string target = DatabasePath(dataDir);
  if (OpenElsewhere(target))
    return Fail(target + " is open in a running service; stop it first (systemctl stop poem-tiles-server)");
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return Fail("cannot create " + dataDir + ": " + ec.message());
  Db to(target, true);
  if (!to.get()) return Fail("cannot open " + target + ": " + to.error());
  std::string kept;
  if (std::optional<std::vector<std::string>> tables = to.Column("SELECT name FROM sqlite_master"); tables && !tables->empty()) {
    // The database being replaced is kept whole (its WAL included) beside the new one.
    kept = target + ".before-restore-" + Stamp();
    Db old(kept, true);
    if (!old.get()) return Fail("cannot keep the current database as " + kept + ": " + old.error());
    if (std::string err = CopyDatabase(to.get(), old.get()); !err.empty())
      return Fail("cannot keep the current database as " + kept + ": " + err);
  }
  if (std::string err = CopyDatabase(from.get(), to.get()); !err.empty()) return Fail("the restore failed: " + err);
  sqlite3_exec(to.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  std::printf("restored %lld records from %s into %s%s\n", records, file.c_str(), target.c_str(),
              kept.empty() ? "" : ("; the database it replaced is " + kept).c_str());
  return 0;
}

}  // namespace pts
