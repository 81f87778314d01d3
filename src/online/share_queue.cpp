/*
 * Holds shares waiting to be sent, oldest first, one per key and at most kMaxShares, and converts
 * them to and from text. Write puts a header line first, then one line of tab-separated fields per
 * share, with the text fields escaped. Read expects the same order and passes each share through
 * Add, so stored text obeys the same limits.
 */
#include "online/share_queue.h"

#include "poems/daily.h"
#include "text/strings.h"

namespace pt {

namespace {
constexpr std::string_view kHeader = "poem-tiles-shares 1";

// Empty fields are kept: "a", tab, tab, "b" gives three. The views point into line's text, which
// must outlive them.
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
  // A known key is refused before the size check, so a repeat never pushes out the oldest share.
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
    out += EscapeField(s.key) + '\t' + EscapeField(s.poem) + '\t' + std::to_string(r.id) + '\t' + std::to_string(r.time) + '\t' +
           std::to_string(r.score) + '\t' + std::to_string(r.level) + '\t' + EscapeField(r.playerName);
    // The date is an eighth field, written only when set; Read therefore accepts seven fields or
    // eight.
    if (!s.date.empty()) out += '\t' + EscapeField(s.date);
    out += '\n';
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
    // A last line without a newline uses up the whole text. npos + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty()) continue;
    const std::vector<std::string_view> f = Fields(line);
    PendingShare s;
    std::optional<std::string> key, poem, name, date;
    // The field count is tested first, since the later terms index up to f[7]. An empty key or
    // name fails the line; an empty poem passes.
    bool ok = (f.size() == 7 || f.size() == 8) && (key = UnescapeField(f[0])) && !key->empty() && (poem = UnescapeField(f[1])) &&
              ParseNumber(f[2], s.record.id) && ParseNumber(f[3], s.record.time) && ParseNumber(f[4], s.record.score) &&
              ParseNumber(f[5], s.record.level) && (name = UnescapeField(f[6])) && !name->empty() &&
              (f.size() == 7 || ((date = UnescapeField(f[7])) && ParseCivilDate(*date)));
    if (!ok) {
      if (problems) problems->push_back("stored share on line " + std::to_string(lineNo) + " does not read; skipped");
      continue;
    }
    s.key = std::move(*key);
    s.poem = std::move(*poem);
    s.record.playerName = std::move(*name);
    if (date) s.date = std::move(*date);
    // Of two lines with the same key the earlier one stays.
    q.Add(std::move(s));
  }
  return q;
}

}  // namespace pt
