#pragma once
// A cache that keeps what was used most recently within a budget of "cost" (bytes of
// texture, or a count). Entries used during the current frame are never evicted, so a
// frame that needs more than the budget keeps what it draws and sheds it next frame.
// Entries can also be let go once unused for a while (DropUsedBefore), whatever the budget.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace pt::sdl {

template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
 public:
  explicit LruCache(size_t budget) : budget_(budget) {}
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
    while (total_ > budget_ && !entries_.empty() && entries_.back().frame != frame_) {
      Erase(std::prev(entries_.end()));
      ++evictions_;
    }
  }

  void Clear() {
    index_.clear();
    entries_.clear();
    total_ = 0;
  }

  size_t size() const { return entries_.size(); }
  size_t cost() const { return total_; }
  size_t budget() const { return budget_; }
  void SetBudget(size_t b) { budget_ = b; }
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
    index_.erase(it->key);
    entries_.erase(it);
  }

  size_t budget_;
  size_t total_ = 0;
  uint64_t frame_ = 0;
  uint64_t now_ = 0;
  uint64_t hits_ = 0, misses_ = 0, inserts_ = 0, evictions_ = 0;
  std::list<Entry> entries_;
  std::unordered_map<Key, Iter, Hash> index_;
};

}  // namespace pt::sdl
