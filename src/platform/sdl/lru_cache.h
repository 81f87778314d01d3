#pragma once
// A cache that keeps what was used most recently within a budget of "cost" (bytes of
// texture or of heap). Entries used during the current frame are never evicted, so a
// frame that needs more than the budget keeps what it draws and sheds it next frame. An
// entry that alone costs more than the budget goes first once its frame is over, before
// the smaller ones it would otherwise push out. Entries can also be let go once unused
// for a while (DropUsedBefore), whatever the budget.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace pt::sdl {

// Heap bytes a string holds beyond its own object: none while it is short enough to be
// kept inside it.
inline size_t HeapBytes(const std::string& s) {
  const char* self = reinterpret_cast<const char*>(&s);
  return s.data() >= self && s.data() < self + sizeof s ? 0 : s.capacity() + 1;
}

template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
 public:
  explicit LruCache(size_t budget) : budget_(budget) {}
  // What the cache itself spends on an entry besides what its key and value hold on the
  // heap: the entry in the list of uses (key, value, cost, two times, two links) and its
  // node in the index (a link, the key again, the entry's place, the hash, a bucket).
  static constexpr size_t kEntryBytes =
      2 * sizeof(Key) + sizeof(Value) + 2 * sizeof(size_t) + 2 * sizeof(uint64_t) + 5 * sizeof(void*);
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  // The entry for key, marked as used now; null when absent.
  Value* Find(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) {
      ++misses_;
      return nullptr;
    }
    ++hits_;
    Touch(it->second);
    return &it->second->value;
  }

  // Adds (or replaces) an entry, marked as used now. Eviction waits for Trim.
  Value& Insert(const Key& key, Value value, size_t cost) {
    if (auto it = index_.find(key); it != index_.end()) Erase(it->second);
    entries_.push_front(Entry{key, std::move(value), cost, frame_, now_});
    index_.emplace(key, entries_.begin());
    total_ += cost;
    if (cost > budget_) ++oversize_;
    ++inserts_;
    return entries_.front().value;
  }

  // Starts a new frame, at time now (any unit that only grows): what was used before it
  // may be evicted from now on.
  void NextFrame(uint64_t now = 0) {
    ++frame_;
    now_ = now;
  }

  // Evicts entries last used before time `before`, keeping every entry of the current frame.
  void DropUsedBefore(uint64_t before) {
    while (!entries_.empty() && entries_.back().frame != frame_ && entries_.back().usedAt < before) {
      Erase(std::prev(entries_.end()));
      ++evictions_;
    }
  }

  // Evicts least recently used entries until the total cost is within the budget,
  // keeping every entry used in the current frame.
  void Trim() {
    // Oversize entries of this frame do not count: no eviction could make room for them.
    size_t limit = budget_;
    if (total_ > budget_ && oversize_ > 0) {
      for (auto it = entries_.begin(); it != entries_.end();) {
        const auto next = std::next(it);
        if (it->cost > budget_ && it->frame != frame_) {
          Erase(it);
          ++evictions_;
        } else if (it->cost > budget_) {
          limit += it->cost;
        }
        it = next;
      }
    }
    while (total_ > limit && !entries_.empty() && entries_.back().frame != frame_) {
      Erase(std::prev(entries_.end()));
      ++evictions_;
    }
  }

  void Clear() {
    index_.clear();
    entries_.clear();
    total_ = 0;
    oversize_ = 0;
  }

  size_t size() const { return entries_.size(); }
  size_t cost() const { return total_; }
  size_t budget() const { return budget_; }
  void SetBudget(size_t b) {
    budget_ = b;
    oversize_ = 0;
    for (const Entry& e : entries_) oversize_ += e.cost > budget_;
  }
  uint64_t hits() const { return hits_; }
  uint64_t misses() const { return misses_; }
  uint64_t inserts() const { return inserts_; }
  uint64_t evictions() const { return evictions_; }
  bool Contains(const Key& key) const { return index_.count(key) > 0; }

 private:
  struct Entry {
    Key key;
    Value value;
    size_t cost;
    uint64_t frame;
    uint64_t usedAt;  // the now of the frame it was last used in
  };
  using Iter = typename std::list<Entry>::iterator;

  void Touch(Iter it) {
    it->frame = frame_;
    it->usedAt = now_;
    entries_.splice(entries_.begin(), entries_, it);
  }
  void Erase(Iter it) {
    total_ -= it->cost;
    if (it->cost > budget_) --oversize_;
    index_.erase(it->key);
    entries_.erase(it);
  }

  size_t budget_;
  size_t total_ = 0;
  size_t oversize_ = 0;  // entries costing more than the budget
  uint64_t frame_ = 0;
  uint64_t now_ = 0;
  uint64_t hits_ = 0, misses_ = 0, inserts_ = 0, evictions_ = 0;
  std::list<Entry> entries_;
  std::unordered_map<Key, Iter, Hash> index_;
};

}  // namespace pt::sdl
