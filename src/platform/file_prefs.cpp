/*
 * Keeps integer settings in a map that is read from the file once, at construction, and written
 * back whole at each accepted change. FileTextStore keeps longer texts, one file each, and falls
 * back to a map in memory when a write fails. Both write through WriteFileAtomically.
 */
#include "platform/file_prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "text/read_file.h"
#include "text/strings.h"

namespace pt {

namespace {
constexpr const char* kHeader = "poem-tiles-prefs 1";

// Rules out '=', line breaks and '/', so a key cannot break the line format, nor can a text's name
// lead out of its folder.
bool ValidKey(const std::string& k) {
  if (k.empty() || k.size() > 64) return false;
  // The cast is needed because isalnum is undefined for negative char values.
  for (char c : k)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) return false;
  return true;
}
}  // namespace

FilePrefs::FilePrefs(std::string path, Logger* log) : path_(std::move(path)), log_(log) { Load(); }

void FilePrefs::Load() {
  const std::optional<std::string> read = ReadFile(path_);
  if (!read) return;  // first run
  const std::string& text = *read;
  if (text.empty()) return;
  // Pairs collect here and replace values_ only when every line is good, so a bad line never
  // leaves half the settings loaded.
  std::map<std::string, int> parsed;
  std::istringstream lines(text);
  std::string line;
  bool ok = static_cast<bool>(std::getline(lines, line)) && line == kHeader;
  while (ok && std::getline(lines, line)) {
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      ok = false;
      break;
    }
    std::string key = line.substr(0, eq);
    int v = 0;
    if (!ValidKey(key) || !ParseNumber(std::string_view(line).substr(eq + 1), v)) {
      ok = false;
      break;
    }
    // A key that appears twice takes its last value.
    parsed[key] = v;
  }
  // The corrupt file stays on disk until the next SetInt, which replaces it with the new values
  // alone.
  if (!ok) {
    if (log_) log_->Log("Preferences file " + path_ + " is corrupt; starting from defaults");
    return;
  }
  values_ = std::move(parsed);
}

int FilePrefs::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void FilePrefs::SetInt(const std::string& key, int value) {
  if (!ValidKey(key)) return;
  values_[key] = value;
  Save();
}

void FilePrefs::Save() {
  std::string body = std::string(kHeader) + "\n";
  for (auto& [k, v] : values_) body += k + "=" + std::to_string(v) + "\n";
  std::string why;
  lastWriteOk_ = WriteFileAtomically(path_, body, &why);
  if (!lastWriteOk_ && log_) log_->Log("Cannot write preferences " + why);
}

bool WriteFileAtomically(const std::string& path, const std::string& body, std::string* why) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (why) *why = tmp + ": " + std::strerror(errno);
    return false;
  }
  size_t off = 0;
  while (off < body.size()) {
    ssize_t n = ::write(fd, body.data() + off, body.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A write may take only part of the data; the loop goes on from there.
    off += static_cast<size_t>(n);
  }
  // The sync must come before the rename, or a crash could leave the final name on data that never
  // reached the disk.
  const bool written = off == body.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (why) *why = path + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> FileTextStore::Read(const std::string& name) {
  // A text held here is newer than the file, whose write failed, so it is looked up first.
  if (auto it = unwritten_.find(name); it != unwritten_.end()) return it->second;
  if (folder_.empty() || !ValidKey(name)) return std::nullopt;
  return ReadFile(folder_ + "/" + name + ".txt");
}

bool FileTextStore::Write(const std::string& name, const std::string& text) {
  std::string why = "no folder for " + name;
  if (!folder_.empty() && ValidKey(name) && WriteFileAtomically(folder_ + "/" + name + ".txt", text, &why)) {
    // Without this, Read would go on returning the older text held in memory.
    unwritten_.erase(name);
    return true;
  }
  if (log_) log_->Log("Cannot keep " + name + " on the device (" + why + "); it lasts for this run");
  unwritten_[name] = text;
  return false;
}

}  // namespace pt
