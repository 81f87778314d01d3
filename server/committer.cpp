/*
 * Callers queue uploads with Add; one thread in Run takes them in batches, stores each with a
 * single AddAll, runs the after-commit hook, then calls the callbacks. The mutex covers only the
 * queue and the stopping flag, so uploads can arrive while a batch is written.
 */
#include "committer.h"

namespace pts {

// The thread can start here because thread_ is declared last, after everything Run uses.
Committer::Committer(Store& store, std::function<void(const std::vector<pts::Upload>&)> afterCommit)
    : store_(store), afterCommit_(std::move(afterCommit)), thread_([this] { Run(); }) {}

Committer::~Committer() { Stop(); }

void Committer::Add(pts::Upload u, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      queue_.emplace_back(std::move(u), std::move(done));
      wake_.notify_one();
      return;
    }
  }
  done(std::make_exception_ptr(StoreError("the server is stopping")), 0);
}

void Committer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
}

void Committer::Run() {
  constexpr size_t kMaxBatch = 1000;
  for (;;) {
    std::vector<std::pair<pts::Upload, Done>> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // An empty queue here means stopping, so queued uploads are written before the thread ends.
      if (queue_.empty()) return;
      if (queue_.size() <= kMaxBatch) {
        batch.swap(queue_);
      } else {
        // With 2500 queued, the batches are 1000, 1000 and 500.
        batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + kMaxBatch));
        queue_.erase(queue_.begin(), queue_.begin() + kMaxBatch);
      }
    }
    std::vector<pts::Upload> uploads;
    uploads.reserve(batch.size());
    for (auto& [u, done] : batch) uploads.push_back(u);
    try {
      std::vector<int64_t> ids = store_.AddAll(uploads);
      afterCommit_(uploads);
      for (size_t i = 0; i < batch.size(); ++i) batch[i].second(nullptr, ids[i]);
    } catch (...) {
      const std::exception_ptr e = std::current_exception();
      for (auto& [u, done] : batch) done(e, 0);
    }
  }
}

}  // namespace pts
