/*
 * Keeps the score records and the daily records in PostgreSQL through libpqxx. Each public
 * operation hands With a function that opens its own transaction; With lends it a connection,
 * takes the connection back afterwards and turns failures into StoreError. Idle connections wait
 * in a small pool behind a mutex, and each new one gets its timeouts and prepared statements
 * before use. Deleting only stamps a row, so boards filter on deleted_at while the lists and
 * exports still show such rows.
 */
#include <pqxx/pqxx>

#include <algorithm>
#include <mutex>
#include <optional>

#include "store.h"

namespace pts {

namespace {

// ReadAdminRow reads these columns by position, so the order here and there must change together.
// A null client_id becomes an empty string because as<std::string>() throws on null. The time is
// formatted in UTC whatever the session's time zone.
constexpr const char* kAdminColumns =
    "SELECT id, poem, level, player_name, time_s, score, coalesce(client_id, ''),"
    " to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), deleted_at IS NOT NULL FROM records";

// The first nine columns must match kAdminColumns, as ReadDailyAdminRow passes the row to
// ReadAdminRow and then takes day from index 9.
constexpr const char* kDailyAdminColumns =
    "SELECT id, poem, level, player_name, time_s, score, coalesce(client_id, ''),"
    " to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), deleted_at IS NOT NULL, day"
    " FROM daily_records";

AdminRow ReadAdminRow(const pqxx::row& r) {
  AdminRow a;
  a.id = r[0].as<int64_t>();
  a.poem = r[1].as<std::string>();
  a.level = r[2].as<int>();
  a.playerName = r[3].as<std::string>();
  a.time = r[4].as<int>();
  a.score = r[5].as<int>();
  a.clientId = r[6].as<std::string>();
  a.createdAt = r[7].as<std::string>();
  a.deleted = r[8].as<bool>();
  return a;
}

AdminRow ReadDailyAdminRow(const pqxx::row& r) {
  AdminRow a = ReadAdminRow(r);
  a.day = r[9].as<std::string>();
  return a;
}

class PostgresStore final : public Store {
 public:
  PostgresStore(std::string url, int connections, StoreOptions options)
      : url_(WithConnectTimeout(std::move(url), options.timeoutMs)), max_(connections), options_(options) {
    auto c = Connect();
    Migrate(*c);
    Give(std::move(c));
  }

  // Returns at most kBoardSize live rows, best first; a poem and level without records give an
  // empty list.
  std::vector<BoardEntry> Board(const std::string& poem, int level) override {
    return With([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      pqxx::result r = t.exec_prepared("board", poem, level, kBoardSize);
      std::vector<BoardEntry> out;
      out.reserve(r.size());
      for (const auto& row : r)
        out.push_back({row[0].as<int64_t>(), row[1].as<std::string>(), row[2].as<int>(), row[3].as<int>()});
      return out;
    });
  }

  // Stores all the uploads in one transaction: if one insert fails, none is kept. The ids come
  // back in the order of the uploads. An empty day sends an upload to records, any other to
  // daily_records; the two tables number their rows separately, so one reply can hold the same id
  // twice.
  std::vector<int64_t> AddAll(const std::vector<Upload>& uploads) override {
    return With([&](pqxx::connection& c) {
      pqxx::work t(c);
      std::vector<int64_t> ids;
      ids.reserve(uploads.size());
      for (const Upload& u : uploads) {
        pqxx::result r = u.day.empty()
                             ? t.exec_prepared("insert", u.poem, u.level, u.playerName, u.time, u.score, u.clientId)
                             : t.exec_prepared("insert_daily", u.day, u.poem, u.level, u.playerName, u.time, u.score, u.clientId);
        ids.push_back(r[0][0].as<int64_t>());
      }
      t.commit();
      return ids;
    });
  }

  void Ping() override {
    With([](pqxx::connection& c) {
      pqxx::nontransaction t(c);
      t.exec("SELECT 1");
      // With stores what its function returns, so a function with nothing to say still has to
      // return a value.
      return 0;
    });
  }

  // An unreachable database shows up as the StoreError thrown by Ping, not as text; the returned
  // string is always empty.
  std::string Problem() override {
    Ping();
    return {};
  }

  // Lists deleted rows too, after the live ones, since false sorts before true: a live score of 10
  // comes ahead of a deleted 90.
  std::vector<AdminRow> List(const std::string& poem, int level) override {
    return With([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      pqxx::result r = t.exec_params(std::string(kAdminColumns) +
                                         " WHERE poem = $1 AND level = $2 ORDER BY deleted_at IS NOT NULL, score DESC, time_s, id",
                                     poem, level);
      std::vector<AdminRow> out;
      for (const auto& row : r) out.push_back(ReadAdminRow(row));
      return out;
    });
  }

  // Marks the row and keeps it. The deleted_at condition makes a second call for the same id
  // change nothing and return false, so the first deletion time stands.
  bool Delete(int64_t id) override {
    return With([&](pqxx::connection& c) {
      pqxx::work t(c);
      pqxx::result r = t.exec_params("UPDATE records SET deleted_at = now() WHERE id = $1 AND deleted_at IS NULL", id);
      t.commit();
      return r.affected_rows() > 0;
    });
  }

  // The whole result is in memory before the first call of row, so a connection lost during the
  // query is retried without handing out a row twice. The connection stays lent until the last
  // call returns, and a standard exception thrown by row reaches the caller as a StoreError.
  void Export(const std::function<void(const AdminRow&)>& row) override {
    With([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      pqxx::result r = t.exec(std::string(kAdminColumns) + " ORDER BY id");
      for (const auto& x : r) row(ReadAdminRow(x));
      return 0;
    });
  }

  int SchemaVersion() override {
    return With([](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      // max() over an empty table is null, hence the coalesce to 0.
      return t.exec("SELECT coalesce(max(version), 0) FROM schema_migrations")[0][0].as<int>();
    });
  }

  std::vector<BoardEntry> DailyBoard(const std::string& day) override {
    return With([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      pqxx::result r = t.exec_prepared("daily_board", day, kBoardSize);
      std::vector<BoardEntry> out;
      out.reserve(r.size());
      for (const auto& row : r)
        out.push_back({row[0].as<int64_t>(), row[1].as<std::string>(), row[2].as<int>(), row[3].as<int>()});
      return out;
    });
  }

  std::vector<AdminRow> ListDaily(const std::string& day) override {
    return With([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      pqxx::result r = t.exec_params(std::string(kDailyAdminColumns) +
                                         " WHERE day = $1 ORDER BY deleted_at IS NOT NULL, score DESC, time_s, id",
                                     day);
      std::vector<AdminRow> out;
      for (const auto& row : r) out.push_back(ReadDailyAdminRow(row));
      return out;
    });
  }

  // Takes an id from daily_records; the same number in records is an unrelated row.
  bool DeleteDaily(int64_t id) override {
    return With([&](pqxx::connection& c) {
      pqxx::work t(c);
      pqxx::result r = t.exec_params("UPDATE daily_records SET deleted_at = now() WHERE id = $1 AND deleted_at IS NULL", id);
      t.commit();
      return r.affected_rows() > 0;
    });
  }

  void ExportDaily(const std::function<void(const AdminRow&)>& row) override {
    With([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      pqxx::result r = t.exec(std::string(kDailyAdminColumns) + " ORDER BY id");
      for (const auto& x : r) row(ReadDailyAdminRow(x));
      return 0;
    });
  }

 private:
  // Prepared statements and settings belong to one session, so every new connection has to set
  // them up again. All standard exceptions leave as StoreError, which With relies on, because it
  // connects outside its try block.
  std::unique_ptr<pqxx::connection> Connect() {
    try {
      auto c = std::make_unique<pqxx::connection>(url_);
      // No statement and no lock wait of ours outlasts the request that asked for it.
      const std::string ms = std::to_string(options_.timeoutMs);
      // Run outside a transaction block, so the settings last for the whole life of the
      // connection. The values are in milliseconds.
      pqxx::nontransaction(*c).exec("SET statement_timeout = " + ms + "; SET lock_timeout = " + ms);
      // The order decides the ranking: higher score, then shorter time, then lower id. With equal
      // scores, 30 seconds beats 40; with equal times too, id 5 comes before id 8. The sort and
      // the filter match the partial index on records, so change them together.
      c->prepare("board",
                 "SELECT id, player_name, time_s, score FROM records"
                 " WHERE poem = $1 AND level = $2 AND deleted_at IS NULL"
                 " ORDER BY score DESC, time_s ASC, id ASC LIMIT $3");
      c->prepare("insert",
                 "INSERT INTO records (poem, level, player_name, time_s, score, client_id)"
                 " VALUES ($1, $2, $3, $4, $5, $6) RETURNING id");
      c->prepare("daily_board",
                 "SELECT id, player_name, time_s, score FROM daily_records"
                 " WHERE day = $1 AND deleted_at IS NULL"
                 " ORDER BY score DESC, time_s ASC, id ASC LIMIT $2");
      c->prepare("insert_daily",
                 "INSERT INTO daily_records (day, poem, level, player_name, time_s, score, client_id)"
                 " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id");
      return c;
    } catch (const std::exception& e) {
      throw StoreError(std::string("postgresql: ") + e.what());
    }
  }

  // Applies the missing migrations in one transaction, so a failure undoes them all. The lock
  // comes first and lasts until that transaction ends, so a server that waited then finds the
  // versions already recorded and skips them. With versions 1 and 2 recorded, only 3 runs.
  void Migrate(pqxx::connection& c) {
    try {
      pqxx::work t(c);
      // Several servers may start at once on one database: one migrates, the others wait.
      t.exec("SELECT pg_advisory_xact_lock(7210601)");
      t.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
      for (const Migration& m : Migrations()) {
        if (!t.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", m.version).empty()) continue;
        // Goes through exec without parameters because a migration holds several statements, which
        // a parameterised call does not accept.
        t.exec(m.postgres);
        t.exec_params("INSERT INTO schema_migrations (version) VALUES ($1)", m.version);
      }
      t.commit();
    } catch (const std::exception& e) {
      throw StoreError(std::string("postgresql migration: ") + e.what());
    }
  }

  // Prefers the connection returned last. Connecting happens after the lock is released, so a slow
  // server does not block threads that could use or return a pooled one.
  std::unique_ptr<pqxx::connection> Take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    return Connect();
  }
  void Give(std::unique_ptr<pqxx::connection> c) {
    std::lock_guard lock(mutex_);
    // The limit applies to idle connections, not to open ones: with a limit of 4, six calls at
    // once use six connections, and two are closed as they come back.
    if (static_cast<int>(idle_.size()) < max_) idle_.push_back(std::move(c));
  }

  // Runs f on a pooled connection; a connection that failed is dropped, not reused. A pooled
  // connection found broken (the server restarted since) is replaced by a fresh one and f
  // runs once more: f's transaction cannot have committed, as it never reached the server.
  template <class F>
  auto With(F&& f) -> decltype(f(std::declval<pqxx::connection&>())) {
    for (int attempt = 0;; ++attempt) {
      // The second attempt skips the pool, where other connections may have been broken by the
      // same restart.
      std::unique_ptr<pqxx::connection> c = attempt == 0 ? Take() : Connect();
      try {
        // The transaction is local to f and has ended by the time f returns, so the connection
        // goes back with none open. The result must not refer to the connection.
        auto result = f(*c);
        Give(std::move(c));
        return result;
      } catch (const pqxx::in_doubt_error& e) {
        // The commit may or may not have taken effect, so f is not run again: a repeat could store
        // the same uploads twice.
        throw StoreError(std::string("postgresql connection lost while committing: ") + e.what());
      } catch (const pqxx::broken_connection& e) {
        if (attempt == 0) continue;
        throw StoreError(std::string("postgresql connection lost: ") + e.what());
      } catch (const StoreError&) {
        // Passed on as it is, so the message does not get a second prefix.
        throw;
      } catch (const std::exception& e) {
        // A failed statement, such as one stopped by its timeout, leaves the session usable:
        // unwinding has already rolled the transaction back, so the connection can be pooled
        // again.
        if (c->is_open()) Give(std::move(c));
        throw StoreError(std::string("postgresql: ") + e.what());
      }
    }
  }

  // Keeps a connect_timeout already in the URL. Otherwise milliseconds are rounded up to whole
  // seconds, with a minimum of 1: 1500 gives 2, and 0 gives 1. The setting is added as a query
  // parameter, so url must be in URI form.
  static std::string WithConnectTimeout(std::string url, int timeoutMs) {
    if (url.find("connect_timeout=") != std::string::npos) return url;
    url += url.find('?') == std::string::npos ? '?' : '&';
    return url + "connect_timeout=" + std::to_string(std::max(1, (timeoutMs + 999) / 1000));
  }

  std::string url_;
  int max_;
  StoreOptions options_;
  std::mutex mutex_;
  // Holds only the connections not in use, guarded by mutex_; a lent one is owned by the With call
  // that took it.
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

}  // namespace

// Connects and migrates before it returns, so a server that cannot be reached is reported here as
// a StoreError.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, int connections, StoreOptions options) {
  return std::make_unique<PostgresStore>(url, connections, options);
}

}  // namespace pts
