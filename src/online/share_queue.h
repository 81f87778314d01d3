#pragma once
// The shares that could not be sent yet: kept on the device (the player's data folder, the
// browser's local storage) and sent once each when the service answers again. Each share
// carries a key made when its name was confirmed, so the same share is never queued twice.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "poems/record.h"

namespace pt {

struct PendingShare {
  std::string key;   // one share of one board of one game
  std::string poem;  // the poem's title
  Record record;
  std::string date = {};  // for the daily board of that date ("YYYY-MM-DD"); empty for the poem's board
  friend bool operator==(const PendingShare& a, const PendingShare& b) {
    return a.key == b.key && a.poem == b.poem && a.date == b.date && a.record.id == b.record.id &&
           a.record.playerName == b.record.playerName && a.record.time == b.record.time &&
           a.record.score == b.record.score && a.record.level == b.record.level;
  }
};

class ShareQueue {
 public:
  // A queue never holds more; the oldest share gives way (and the caller logs it).
  static constexpr size_t kMaxShares = 50;

  // False when a share with this key is already queued (nothing changes). dropped receives
  // the oldest share when the queue was full.
  bool Add(PendingShare share, std::optional<PendingShare>* dropped = nullptr);
  bool Remove(const std::string& key);
  const PendingShare* Find(const std::string& key) const;
  const std::vector<PendingShare>& shares() const { return shares_; }
  bool empty() const { return shares_.empty(); }

  // The stored form: a header line, then one share a line with its texts escaped; a daily
  // share has its date as an eighth field (the lines of earlier builds have seven).
  std::string Write() const;
  // Reads a stored queue; a line that does not read is skipped and named in problems,
  // the rest is kept. A text without the header reads as an empty queue.
  static ShareQueue Read(std::string_view text, std::vector<std::string>* problems);

 private:
  std::vector<PendingShare> shares_;
};

}  // namespace pt
