#include "online/share_queue.h"

#include "text/strings.h"

namespace pt {

namespace {
constexpr std::string_view kHeader = "poem-tiles-shares 1";

// Texts go into one field of one line: "%", tab, line breaks and other control bytes
// are written as %XX.
std::string Escape(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    line.remove_prefix(tab + 1);
  }
}
}  // namespace

bool ShareQueue::Add(PendingShare share, std::optional<PendingShare>* dropped) {
  if (Find(share.key)) return false;
  if (shares_.size() >= kMaxShares) {
    if (dropped) *dropped = shares_.front();
    shares_.erase(shares_.begin());
  }
  shares_.push_back(std::move(share));
  return true;
}

bool ShareQueue::Remove(const std::string& key) {
  for (auto it = shares_.begin(); it != shares_.end(); ++it) {
    if (it->key != key) continue;
    shares_.erase(it);
    return true;
  }
  return false;
}

const PendingShare* ShareQueue::Find(const std::string& key) const {
  for (const PendingShare& s : shares_)
    if (s.key == key) return &s;
  return nullptr;
}

std::string ShareQueue::Write() const {
  std::string out = std::string(kHeader) + "\n";
  for (const PendingShare& s : shares_) {
    const Record& r = s.record;
    out += Escape(s.key) + '\t' + Escape(s.poem) + '\t' + std::to_string(r.id) + '\t' + std::to_string(r.time) + '\t' +
           std::to_string(r.score) + '\t' + std::to_string(r.level) + '\t' + Escape(r.playerName) + '\n';
  }
  return out;
}

ShareQueue ShareQueue::Read(std::string_view text, std::vector<std::string>* problems) {
  ShareQueue q;
  const size_t end = text.find('\n');
  if (text.substr(0, end) != kHeader) {
    if (!text.empty() && problems) problems->push_back("the stored shares have no header; none were read");
    return q;
  }
  if (end == std::string_view::npos) return q;
  text.remove_prefix(end + 1);
  int lineNo = 1;
  while (!text.empty()) {
    ++lineNo;
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty()) continue;
    const std::vector<std::string_view> f = Fields(line);
    PendingShare s;
    std::optional<std::string> key, poem, name;
    bool ok = f.size() == 7 && (key = Unescape(f[0])) && !key->empty() && (poem = Unescape(f[1])) &&
              ParseNumber(f[2], s.record.id) && ParseNumber(f[3], s.record.time) && ParseNumber(f[4], s.record.score) &&
              ParseNumber(f[5], s.record.level) && (name = Unescape(f[6])) && !name->empty();
    if (!ok) {
      if (problems) problems->push_back("stored share on line " + std::to_string(lineNo) + " does not read; skipped");
      continue;
    }
    s.key = std::move(*key);
    s.poem = std::move(*poem);
    s.record.playerName = std::move(*name);
    q.Add(std::move(s));
  }
  return q;
}

}  // namespace pt
