#pragma once
// One request log line, as text or as a JSON object.
#include <string>
#include <string_view>

namespace pts {

struct LogFields {
  std::string_view client;
  std::string_view method;
  std::string_view target;  // the query is left out of the line
  int status = 0;
  long long micros = 0;
};

// The line with its newline. withTime adds the UTC time first (leave it out where the log
// stamps lines itself, as the journal does).
std::string FormatLogLine(const LogFields& f, bool json, bool withTime);

// True when stdout is the journal's stream: JOURNAL_STREAM ("DEVICE:INODE") names it.
bool StdoutIsJournal(const char* journalStream);

}  // namespace pts
