#include "service.h"

#include "log.h"
#include "poems/wire.h"

namespace pts {

namespace {

Reply Text(int status, std::string body) { return Reply{status, std::move(body)}; }

// The form of a POST body, or the 400 that refuses it.
std::variant<Form, Reply> BodyForm(const Request& request) {
  std::string error;
  std::optional<Form> form = ParseForm(request.body, &error);
  if (!form) return Text(400, error);
  return std::move(*form);
}

constexpr size_t kLevels = 3;

// Indexed by board slot.
struct ThreadBoards {
  uint64_t instance = 0;
  std::vector<Service::Kept> boards;
};
thread_local ThreadBoards tBoards;
std::atomic<uint64_t> gInstances{0};
}  // namespace

Service::Service(Config config, std::unique_ptr<Store> store, Titles titles)
    : config_(std::move(config)),
      store_(std::move(store)),
      titles_(std::move(titles)),
      dbPool_(static_cast<size_t>(config_.dbThreads)),
      limiter_(config_.rateLimit, config_.rateBurst),
      instance_(++gInstances) {
  for (const std::string& title : titles_) {
    titleSlots_.emplace(title, slotTitles_.size() * kLevels);
    slotTitles_.push_back(title);
  }
  generations_ = std::make_unique<std::atomic<uint64_t>[]>(slotTitles_.size() * kLevels);
  shared_ = std::make_unique<SharedBoard[]>(slotTitles_.size() * kLevels);
  committer_ = std::make_unique<Committer>(*store_, [this](const std::vector<pts::Upload>& done) {
    for (const pts::Upload& u : done)
      if (u.day.empty()) Forget(u.poem, u.level);  // the daily boards are not kept in memory
    metrics_.UploadsStored(done.size());
  });
}

Service::~Service() {
  Stop();
  dbPool_.join();
}

void Service::Stop() {
  stopped_ = true;
  committer_->Stop();
}

void Service::Drain() { dbPool_.join(); }

void Service::WriteFailed(const std::string& why) {
  std::lock_guard lock(healthMutex_);
  writeProblem_ = why;
  writeFailedAt_ = Clock::now();
  writeFailing_ = true;
}

void Service::WriteSucceeded() {
  if (!writeFailing_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(healthMutex_);
  writeProblem_.clear();
  writeFailing_ = false;
}

// Built outside the coroutines (g++ 12 destroys their temporaries twice). A job owns what it
// reads: after the deadline the request is answered and gone while the job may still run.
std::shared_ptr<const Service::BoardJob> Service::ReadBoardJob(size_t slot) {
  return std::make_shared<const BoardJob>([this, slot] { return ReadBoard(slot); });
}

std::shared_ptr<const Service::ProblemJob> Service::FindProblemJob() {
  return std::make_shared<const ProblemJob>([this] { return store_->Problem(); });
}

std::optional<size_t> Service::BoardSlot(const std::string& poem, int level) const {
  const auto it = titleSlots_.find(poem);
  if (it == titleSlots_.end() || level < 0 || level >= static_cast<int>(kLevels)) return std::nullopt;
  return it->second + static_cast<size_t>(level);
}

void Service::Forget(const std::string& poem, int level) {
  if (std::optional<size_t> slot = BoardSlot(poem, level))
    generations_[*slot].fetch_add(1, std::memory_order_acq_rel);
}

// The thread's own handle on a copy another thread read: the same bytes, but its reference
// count is this thread's alone, so answering from it touches no cache line the other threads use.
std::shared_ptr<const std::string> Service::OwnHandle(const std::shared_ptr<const std::string>& list) {
  auto holder = std::make_shared<const std::shared_ptr<const std::string>>(list);
  return std::shared_ptr<const std::string>(holder, holder->get());
}

Service::Kept Service::Shared(size_t slot) {
  std::lock_guard lock(shared_[slot].mutex);
  return shared_[slot].kept;
}

uint64_t Service::Publish(size_t slot, Kept kept) {
  SharedBoard& board = shared_[slot];
  std::lock_guard lock(board.mutex);
  // A newer read may have been published meanwhile; the copy with the later expiry wins.
  if (board.kept.list && board.kept.generation >= kept.generation && board.kept.until >= kept.until) return 0;
  kept.read = board.published.load(std::memory_order_relaxed) + 1;
  board.kept = std::move(kept);
  board.published.store(board.kept.read, std::memory_order_release);
  return board.kept.read;
}

std::shared_ptr<const std::string> Service::ReadBoard(size_t slot) {
  try {
    return std::make_shared<const std::string>(pt::WriteBoard(store_->Board(slotTitles_[slot / kLevels], static_cast<int>(slot % kLevels))));
  } catch (const StoreError&) {
    metrics_.DatabaseError();
    throw;
  }
}

// In the last quarter of the life of this thread's copy: takes the newer copy another thread
// or the read-ahead published, or else starts one read ahead (one a board at a time), so that
// a busy board's queries do not wait for the database when their copy expires.
void Service::Renew(size_t slot, Kept& mine, uint64_t generation, Clock::time_point now) {
  if (mine.until - now > std::chrono::milliseconds(config_.cacheMs) / 4) return;
  SharedBoard& board = shared_[slot];
  if (const uint64_t published = board.published.load(std::memory_order_acquire); published != mine.read) {
    Kept shared = Shared(slot);
    // Looked at once a publication: a copy of another generation is not taken, nor asked for again.
    mine.read = shared.read;
    if (shared.list && shared.generation == generation && shared.until > mine.until) {
      mine.list = OwnHandle(shared.list);
      mine.until = shared.until;
      return;
    }
  }
  // Only read here, not written, while a read-ahead is on its way.
  if (board.refreshing.load(std::memory_order_relaxed) || board.refreshing.exchange(true, std::memory_order_acq_rel)) return;
  asio::post(dbPool_, [this, slot] {
    const uint64_t before = generations_[slot].load(std::memory_order_acquire);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(config_.cacheMs);
    try {
      std::shared_ptr<const std::string> list = ReadBoard(slot);
      if (before == generations_[slot].load(std::memory_order_acquire))
        Publish(slot, Kept{std::move(list), until, before});
    } catch (const StoreError&) {
      // The next query that finds the board expired reads it (and answers the error).
    }
    shared_[slot].refreshing.store(false, std::memory_order_release);
  });
}

asio::awaitable<std::shared_ptr<const std::string>> Service::BoardList(size_t slot) {
  const uint64_t generation = generations_[slot].load(std::memory_order_acquire);
  if (tBoards.instance != instance_) {
    tBoards.boards.assign(slotTitles_.size() * kLevels, Kept{});
    tBoards.instance = instance_;
  }
  Kept& mine = tBoards.boards[slot];
  const Clock::time_point now = Clock::now();
  if (mine.list && mine.generation == generation && now < mine.until) {
    metrics_.BoardCache(true);
    Renew(slot, mine, generation, now);
    co_return mine.list;
  }
  if (Kept shared = Shared(slot); shared.list && shared.generation == generation && now < shared.until) {
    metrics_.BoardCache(true);
    mine = Kept{OwnHandle(shared.list), shared.until, shared.generation, shared.read};
    Renew(slot, mine, generation, now);
    co_return mine.list;
  }
  metrics_.BoardCache(false);
  // A copy's life counts from before its read: what another process committed during a slow
  // read shows no later than the cache's life after the commit.
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(config_.cacheMs);
  const std::shared_ptr<const BoardJob> read = ReadBoardJob(slot);
  std::shared_ptr<const std::string> list = co_await RunOnWithin(dbPool_, &read, Deadline());
  // Kept only when no commit changed this board since the read began; the coroutine resumes
  // on the thread it started on, so tBoards is still this thread's.
  if (config_.cacheMs > 0 && generation == generations_[slot].load(std::memory_order_acquire) &&
      tBoards.instance == instance_) {
    // When a later copy was there already, the publication is 0 and the thread takes that one near its end.
    const uint64_t publication = Publish(slot, Kept{list, until, generation});
    tBoards.boards[slot] = Kept{OwnHandle(list), until, generation, publication};
  }
  co_return list;
}

asio::awaitable<Reply> Service::Query(const Request& request) {
  std::variant<Form, Reply> parsed = BodyForm(request);
  if (auto* refused = std::get_if<Reply>(&parsed)) co_return std::move(*refused);
  const Form& form = std::get<Form>(parsed);
  std::optional<std::string> levelText = form.Get(pt::kFieldLevel);
  if (!levelText) co_return Text(400, "missing field level");
  std::optional<int> level = ParseInt(*levelText, 0, 2);
  if (!level) co_return Text(400, "level must be 0, 1 or 2");
  const std::string p1 = form.Get(pt::kFieldP1).value_or("");
  const std::string p2 = form.Get(pt::kFieldP2).value_or("");
  const std::optional<size_t> slot1 = BoardSlot(p1, *level);
  const std::optional<size_t> slot2 = BoardSlot(p2, *level);
  if (!slot1 || !slot2) co_return Text(200, "");
  std::shared_ptr<const std::string> list1 = co_await BoardList(*slot1);
  std::shared_ptr<const std::string> list2 = list1;
  if (p1 != p2) list2 = co_await BoardList(*slot2);
  co_return Text(200, pt::WriteQueryReply(p1 == p2, *list1, *list2));
}

asio::awaitable<Reply> Service::Upload(const Request& request) {
  std::variant<Form, Reply> parsed = BodyForm(request);
  if (auto* refused = std::get_if<Reply>(&parsed)) co_return std::move(*refused);
  std::variant<pts::Upload, Refusal> checked = CheckUpload(std::get<Form>(parsed), titles_);
  if (auto* refusal = std::get_if<Refusal>(&checked)) co_return Text(400, refusal->reason);
  co_return co_await Keep(request, std::get<pts::Upload>(checked));
}

namespace {
// The server's calendar date in UTC.
pt::CivilDate UtcToday() {
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return pt::CivilFromDays(seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
}
}  // namespace

std::shared_ptr<const Service::ListJob> Service::DailyBoardJob(std::string day) {
  return std::make_shared<const ListJob>([this, day = std::move(day)] {
    try {
      return pt::WriteBoard(store_->DailyBoard(day));
    } catch (const StoreError&) {
      metrics_.DatabaseError();
      throw;
    }
  });
}

asio::awaitable<Reply> Service::DailyQuery(const Request& request) {
  std::variant<Form, Reply> parsed = BodyForm(request);
  if (auto* refused = std::get_if<Reply>(&parsed)) co_return std::move(*refused);
  std::variant<pt::CivilDate, Refusal> date = DailyDate(std::get<Form>(parsed));
  if (auto* refusal = std::get_if<Refusal>(&date)) co_return Text(400, refusal->reason);
  const std::shared_ptr<const ListJob> read = DailyBoardJob(pt::FormatCivilDate(std::get<pt::CivilDate>(date)));
  std::string list = co_await RunOnWithin(dbPool_, &read, Deadline());
  co_return Text(200, std::move(list));
}

asio::awaitable<Reply> Service::DailyUpload(const Request& request) {
  std::variant<Form, Reply> parsed = BodyForm(request);
  if (auto* refused = std::get_if<Reply>(&parsed)) co_return std::move(*refused);
  std::variant<pts::Upload, Refusal> checked = CheckDailyUpload(std::get<Form>(parsed), titles_, UtcToday());
  if (auto* refusal = std::get_if<Refusal>(&checked)) co_return Text(400, refusal->reason);
  co_return co_await Keep(request, std::get<pts::Upload>(checked));
}

asio::awaitable<Reply> Service::Keep(const Request& request, const pts::Upload& u) {
  if (config_.rateLimit > 0) {
    if (int wait = limiter_.Take(request.client, Clock::now()); wait > 0) {
      metrics_.RateLimited();
      Reply r = Text(429, "too many uploads; try again later");
      r.headers.emplace_back("Retry-After", std::to_string(wait));
      co_return r;
    }
  }
  if (stopped_) co_return Text(503, "the server is stopping");
  int64_t id = -1;
  std::string why;
  try {
    const std::function<void(Committer::Done)> add = [this, &u](Committer::Done done) { committer_->Add(u, std::move(done)); };
    id = co_await AwaitCallback<int64_t>(&add);
  } catch (const std::exception& e) {
    metrics_.DatabaseError();
    why = e.what();
  }
  if (id < 0) {
    // One line for each failed upload, with the database's reason (never the upload's fields).
    LogErr("poem-tiles-server: an upload could not be stored: " + why + "\n");
    if (!stopped_) WriteFailed(why);
    co_return Text(503, "the record could not be stored");
  }
  WriteSucceeded();
  co_return Text(200, "saved " + std::to_string(id));
}

asio::awaitable<Reply> Service::Version(const Request&) { co_return Text(200, config_.versionReply); }

asio::awaitable<Reply> Service::Health(const Request&) {
  if (writeFailing_.load(std::memory_order_relaxed)) {
    // Until an upload succeeds, or for a few seconds: the database check below tells
    // whether what broke the write is still there.
    std::lock_guard lock(healthMutex_);
    if (writeFailing_ && Clock::now() - writeFailedAt_ < std::chrono::seconds(5))
      co_return Text(503, "uploads are failing: " + writeProblem_);
  }
  std::string problem;
  try {
    const std::shared_ptr<const ProblemJob> check = FindProblemJob();
    problem = co_await RunOnWithin(dbPool_, &check, Deadline());
  } catch (const std::exception& e) {
    metrics_.DatabaseError();
    problem = std::string("database unavailable: ") + e.what();
  }
  co_return problem.empty() ? Text(200, "ok") : Text(503, problem);
}

std::span<const Service::Route> Service::Routes() {
  static constexpr Route kRoutes[] = {{pt::kRecordQueryPath, "POST", &Service::Query},
                                      {pt::kRecordUploadPath, "POST", &Service::Upload},
                                      {pt::kVersionPath, "GET", &Service::Version},
                                      {"/healthz", "GET", &Service::Health},
                                      {pt::kDailyQueryPath, "POST", &Service::DailyQuery},
                                      {pt::kDailyUploadPath, "POST", &Service::DailyUpload}};
  return kRoutes;
}

bool Service::Serves(std::string_view path) {
  for (const Route& route : Routes())
    if (route.path == path) return true;
  return false;
}

asio::awaitable<Reply> Service::Handle(const Request& request) {
  const std::string_view path = PathOf(request.target);
  for (const Route& route : Routes()) {
    if (path != route.path) continue;
    // HEAD is a GET whose body is not sent (the connection leaves it out).
    const bool get = route.method == "GET";
    if (request.method != route.method && !(get && request.method == "HEAD")) {
      Reply r = Text(405, "method not allowed");
      r.headers.emplace_back("Allow", get ? "GET, HEAD" : std::string(route.method));
      co_return r;
    }
    std::string failure;
    try {
      Reply r = co_await (this->*route.handler)(request);
      co_return r;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // A database fault (or a deadline passed) is answered, and logged once with its cause.
    LogErr("poem-tiles-server: " + std::string(path) + " answered 503: " + failure + "\n");
    co_return Text(503, "the leaderboard is unavailable; try again later");
  }
  co_return Text(404, "not found");
}

}  // namespace pts
