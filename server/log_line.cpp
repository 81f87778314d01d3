/*
 * Turns one request's fields into a log line, JSON or space-separated text, and tells whether
 * stdout is a given device and inode pair. Neither function keeps state between calls.
 */
#include "log_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "text/json.h"

namespace pts {

std::string FormatLogLine(const LogFields& f, bool json, bool withTime) {
  std::string when;
  if (withTime || json) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    char buf[80];
    // tm counts years from 1900 and months from 0; the integer division cuts nanoseconds to
    // milliseconds, so 45678901 prints as .045.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, ts.tv_nsec / 1000000);
    when = buf;
  }
  const size_t q = f.target.find('?');
  // "/a?b=1" is logged as "/a"; a target without '?' is copied whole.
  std::string path(q == std::string_view::npos ? f.target : f.target.substr(0, q));
  if (json) {
    std::string line = "{";
    if (withTime) line += "\"time\":" + pt::JsonString(when) + ",";
    line += "\"client\":" + pt::JsonString(f.client) + ",\"method\":" + pt::JsonString(f.method) +
            ",\"path\":" + pt::JsonString(path) + ",\"status\":" + std::to_string(f.status) +
            ",\"micros\":" + std::to_string(f.micros) + "}\n";
    return line;
  }
  // Control characters in a path would let a client forge log lines.
  for (char& c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') c = '?';
  std::string method(f.method);
  // Spaces separate the fields, so "A B" becomes "A?B" and still counts as one.
  for (char& c : method)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') c = '?';
  return (withTime ? when + " " : std::string()) + std::string(f.client) + " " + method + " " + path + " " +
         std::to_string(f.status) + " " + std::to_string(f.micros) + "us\n";
}

bool StdoutIsJournal(const char* journalStream) {
  if (!journalStream) return false;
  unsigned long long dev = 0, ino = 0;
  // Both numbers must parse: "8:" yields one and returns false.
  if (std::sscanf(journalStream, "%llu:%llu", &dev, &ino) != 2) return false;
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0) return false;
  // An inode number is unique only within its device, so both must match.
  return static_cast<unsigned long long>(st.st_dev) == dev && static_cast<unsigned long long>(st.st_ino) == ino;
}

}  // namespace pts
