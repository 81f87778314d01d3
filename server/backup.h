#pragma once
// Operator commands on the SQLite data folder that are safe while the service runs: a
// consistent copy through SQLite's online backup, an integrity check, and putting a copy
// back (only into a folder no service has open). Each prints what it did on standard
// output, or why not on standard error, and returns the exit status.
#include <string>

namespace pts {

// Copies DIR/records.sqlite3 to FILE (which must not exist yet): every upload committed
// before the copy began is in it; the copy is checked before it takes its name.
int BackupSqlite(const std::string& dataDir, const std::string& file);
// Runs SQLite's full integrity check on DIR/records.sqlite3: 0 when it is sound, 1 with
// the problems found.
int CheckSqlite(const std::string& dataDir);
// Puts the copy FILE back as DIR/records.sqlite3 once it is checked; the database it
// replaces is kept beside it as records.sqlite3.before-restore-TIME.
int RestoreSqlite(const std::string& file, const std::string& dataDir);

}  // namespace pts
