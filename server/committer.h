#pragma once
// Uploads waiting for the disk are written together: one transaction and one sync for all
// that arrived while the previous one was being written; each is answered after it.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "async_util.h"
#include "store.h"

namespace pts {

class Committer {
 public:
  using Done = Resume<int64_t>;
  Committer(Store& store, std::function<void(const std::vector<Upload>&)> afterCommit);
  ~Committer();
  void Add(Upload u, Done done);
  // Writes what is queued and stops the thread.
  void Stop();

 private:
  void Run();
  Store& store_;
  std::function<void(const std::vector<Upload>&)> afterCommit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::pair<Upload, Done>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pts
