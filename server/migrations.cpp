#include "store.h"

namespace pts {

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> kAll = {
      {1,
       "CREATE TABLE records ("
       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
       " poem TEXT NOT NULL, level INTEGER NOT NULL, player_name TEXT NOT NULL,"
       " time_s INTEGER NOT NULL, score INTEGER NOT NULL, client_id TEXT,"
       " created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),"
       " deleted_at TEXT);"
       "CREATE INDEX records_board ON records (poem, level, score DESC, time_s, id)"
       " WHERE deleted_at IS NULL;",
       "CREATE TABLE records ("
       " id BIGSERIAL PRIMARY KEY,"
       " poem TEXT NOT NULL, level INTEGER NOT NULL, player_name TEXT NOT NULL,"
       " time_s INTEGER NOT NULL, score INTEGER NOT NULL, client_id TEXT,"
       " created_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
       " deleted_at TIMESTAMPTZ);"
       "CREATE INDEX records_board ON records (poem, level, score DESC, time_s, id)"
       " WHERE deleted_at IS NULL;"},
      // The board's reply read from the index alone: the name beside the sort columns, and for
      // SQLite deleted_at too (it reads a column of the partial index's condition from the row).
      {2,
       "CREATE INDEX records_board_covering ON records (poem, level, score DESC, time_s, id, player_name, deleted_at)"
       " WHERE deleted_at IS NULL;"
       "DROP INDEX records_board;",
       "CREATE INDEX records_board_covering ON records (poem, level, score DESC, time_s, id) INCLUDE (player_name)"
       " WHERE deleted_at IS NULL;"
       "DROP INDEX records_board;"},
      // The daily boards: one a date, apart from the poems' own boards (the date names the
      // poem and level; both are kept for the operator).
      {3,
       "CREATE TABLE daily_records ("
       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
       " day TEXT NOT NULL, poem TEXT NOT NULL, level INTEGER NOT NULL, player_name TEXT NOT NULL,"
       " time_s INTEGER NOT NULL, score INTEGER NOT NULL, client_id TEXT,"
       " created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),"
       " deleted_at TEXT);"
       "CREATE INDEX daily_records_board ON daily_records (day, score DESC, time_s, id, player_name, deleted_at)"
       " WHERE deleted_at IS NULL;",
       "CREATE TABLE daily_records ("
       " id BIGSERIAL PRIMARY KEY,"
       " day TEXT NOT NULL, poem TEXT NOT NULL, level INTEGER NOT NULL, player_name TEXT NOT NULL,"
       " time_s INTEGER NOT NULL, score INTEGER NOT NULL, client_id TEXT,"
       " created_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
       " deleted_at TIMESTAMPTZ);"
       "CREATE INDEX daily_records_board ON daily_records (day, score DESC, time_s, id) INCLUDE (player_name)"
       " WHERE deleted_at IS NULL;"},
  };
  return kAll;
}

}  // namespace pts
