#pragma once
// Storage of the leaderboard records: SQLite in a folder, or a PostgreSQL database.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "records.h"

namespace pts {

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A stored row with everything an operator may want to see.
struct AdminRow {
  int64_t id = 0;
  std::string poem;
  int level = 0;
  std::string playerName;
  int time = 0;
  int score = 0;
  std::string clientId;  // empty when none was sent
  std::string createdAt;
  bool deleted = false;
  std::string day;  // a daily board's row: its date
};

// Every method may be called from several threads at once; they block and throw
// StoreError when the database fails.
class Store {
 public:
  virtual ~Store() = default;
  // The best kBoardSize records of one poem and level, deleted ones left out.
  virtual std::vector<BoardEntry> Board(const std::string& poem, int level) = 0;
  // Stores all uploads in one transaction, committed and synced before it returns; the
  // new record ids in the same order.
  virtual std::vector<int64_t> AddAll(const std::vector<Upload>& uploads) = 0;
  virtual void Ping() = 0;
  // Why the database cannot take uploads now, found cheaply ("" when it can): for SQLite a
  // read, the file writable and room on its disk; for PostgreSQL a round trip.
  virtual std::string Problem() = 0;
  // Operator tools. Delete keeps the row (audits see it) but every reply leaves it out.
  virtual std::vector<AdminRow> List(const std::string& poem, int level) = 0;
  virtual bool Delete(int64_t id) = 0;
  virtual void Export(const std::function<void(const AdminRow&)>& row) = 0;
  virtual int SchemaVersion() = 0;
  // The daily board of a date ("YYYY-MM-DD"): the best kBoardSize, deleted ones left out
  // (uploads with a day go there through AddAll). The operator's tools as above; the daily
  // rows have ids of their own.
  virtual std::vector<BoardEntry> DailyBoard(const std::string& day) = 0;
  virtual std::vector<AdminRow> ListDaily(const std::string& day) = 0;
  virtual bool DeleteDaily(int64_t id) = 0;
  virtual void ExportDaily(const std::function<void(const AdminRow&)>& row) = 0;
};

struct StoreOptions {
  int timeoutMs = 5000;  // longest wait for a lock (busy_timeout, lock_timeout) or a statement
  bool readOnly = false; // the operator's list and export: never creates or changes anything
  bool create = true;    // false: a database that is not there is an error (the operator's commands)
};
// Opens (creating when needed, unless readOnly) DIR/records.sqlite3 in WAL mode and brings
// its schema up to date. Refuses a file that is not ours, one from a newer version and one
// that fails its integrity check, without changing it.
std::unique_ptr<Store> OpenSqliteStore(const std::string& dataDir, StoreOptions options = {});
// Connects to a postgresql:// URL and brings the schema up to date.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections, StoreOptions options = {});

// Numbered schema changes, applied in order; each store keeps the applied numbers in its
// schema_migrations table.
struct Migration {
  int version;
  const char* sqlite;
  const char* postgres;
};
const std::vector<Migration>& Migrations();

}  // namespace pts
