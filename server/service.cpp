#include "service.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "poems/poem_library.h"

namespace pts {

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string CacheKey(const std::string& poem, int level) { return std::to_string(level) + '\n' + poem; }

Reply Text(int status, std::string body) { return Reply{status, std::move(body), 0, nullptr}; }

std::string_view PathOf(std::string_view target) {
  const size_t q = target.find('?');
  return q == std::string_view::npos ? target : target.substr(0, q);
}

struct Cached {
  std::shared_ptr<const std::string> list;
  Clock::time_point until;
  uint64_t generation;
};
struct ThreadBoards {
  uint64_t instance = 0;
  std::unordered_map<std::string, Cached> boards;
};
thread_local ThreadBoards tBoards;
std::atomic<uint64_t> gInstances{0};
}  // namespace

Titles LoadTitlesFromAssets(const std::string& assetsDir) {
  std::string log;
  pt::JoinedLibrary joined = pt::LoadTextData(
      [&](const std::string& name) { return ReadFile(assetsDir + "/" + name + ".txt"); },
      [&](const std::string& line) { log = line; });
  pt::LibraryTables tables = pt::SplitLibrary(joined);
  Titles titles;
  if (tables.poemName)
    for (const std::string& entry : *tables.poemName)
      for (const pt::PoemTitle& t : pt::PoemTitles(entry))
        if (!t.title.empty()) titles.insert(t.title);
  if (titles.empty()) throw std::runtime_error("no poem titles in the theme files of " + assetsDir + " (" + log + ")");
  return titles;
}

Titles LoadTitlesFromFile(const std::string& file) {
  std::optional<std::string> text = ReadFile(file);
  if (!text) throw std::runtime_error("cannot read titles file " + file);
  Titles titles;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) titles.insert(line);
  }
  if (titles.empty()) throw std::runtime_error("titles file " + file + " holds no title");
  return titles;
}

int RateLimiter::Take(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() > 100000 && now - lastPrune_ > std::chrono::seconds(1)) {
    lastPrune_ = now;
    // Forget the addresses whose buckets have filled up again: they start full anyway.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double t = it->second.tokens + std::chrono::duration<double>(now - it->second.last).count() * perSecond_;
      it = t >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.last).count() * perSecond_);
    b.last = now;
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return 0;
  }
  return std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond_)));
}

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
      if (queue_.empty()) return;
      if (queue_.size() <= kMaxBatch) {
        batch.swap(queue_);
      } else {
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

Service::Service(Config config, std::unique_ptr<Store> store, Titles titles)
    : config_(std::move(config)),
      store_(std::move(store)),
      titles_(std::move(titles)),
      dbPool_(static_cast<size_t>(config_.dbThreads)),
      limiter_(config_.rateLimit, config_.rateBurst),
      instance_(++gInstances) {
  committer_ = std::make_unique<Committer>(*store_, [this](const std::vector<pts::Upload>& done) {
    for (const pts::Upload& u : done) Forget(u.poem, u.level);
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

void Service::Forget(const std::string&, int) { generation_.fetch_add(1, std::memory_order_acq_rel); }

asio::awaitable<std::shared_ptr<const std::string>> Service::BoardList(const std::string& poem, int level) {
  const std::string key = CacheKey(poem, level);
  const uint64_t generation = generation_.load(std::memory_order_acquire);
  if (tBoards.instance != instance_) {
    tBoards.boards.clear();
    tBoards.instance = instance_;
  }
  if (auto it = tBoards.boards.find(key);
      it != tBoards.boards.end() && it->second.generation == generation && Clock::now() < it->second.until)
    co_return it->second.list;
  const std::function<std::shared_ptr<const std::string>()> read = [this, &poem, level] {
    return std::make_shared<const std::string>(pt::WriteBoard(store_->Board(poem, level)));
  };
  std::shared_ptr<const std::string> list = co_await RunOn(dbPool_, &read);
  // Kept only when no commit happened since the read began (it may have changed this board);
  // the coroutine resumes on the thread it started on, so tBoards is still this thread's.
  if (config_.cacheMs > 0 && generation == generation_.load(std::memory_order_acquire) && tBoards.instance == instance_)
    tBoards.boards[key] = Cached{list, Clock::now() + std::chrono::milliseconds(config_.cacheMs), generation};
  co_return list;
}

asio::awaitable<Reply> Service::Query(const Form& form) {
  std::optional<std::string> levelText = form.Get("level");
  if (!levelText) co_return Text(400, "missing field level");
  std::optional<int> level = ParseInt(*levelText, 0, 2);
  if (!level) co_return Text(400, "level must be 0, 1 or 2");
  const std::string p1 = form.Get("P1").value_or("");
  const std::string p2 = form.Get("P2").value_or("");
  if (!titles_.contains(p1) || !titles_.contains(p2)) co_return Text(200, "");
  std::shared_ptr<const std::string> list1 = co_await BoardList(p1, *level);
  std::shared_ptr<const std::string> list2 = list1;
  if (p1 != p2) list2 = co_await BoardList(p2, *level);
  co_return Text(200, pt::WriteQueryReply(p1 == p2, *list1, *list2));
}

asio::awaitable<Reply> Service::Upload(const Form& form, const std::string& client) {
  std::variant<pts::Upload, Refusal> checked = CheckUpload(form, titles_);
  if (auto* refusal = std::get_if<Refusal>(&checked)) co_return Text(400, refusal->reason);
  if (config_.rateLimit > 0) {
    if (int wait = limiter_.Take(client, Clock::now()); wait > 0) {
      Reply r = Text(429, "too many uploads; try again later");
      r.retryAfter = wait;
      co_return r;
    }
  }
  if (stopped_) co_return Text(503, "the server is stopping");
  int64_t id = -1;
  try {
    const pts::Upload& u = std::get<pts::Upload>(checked);
    const std::function<void(Committer::Done)> add = [this, &u](Committer::Done done) { committer_->Add(u, std::move(done)); };
    id = co_await AwaitCallback<int64_t>(&add);
  } catch (const StoreError&) {
    id = -1;
  }
  if (id < 0) co_return Text(503, "the record could not be stored");
  co_return Text(200, "saved " + std::to_string(id));
}

asio::awaitable<Reply> Service::Health() {
  bool ok = true;
  try {
    const std::function<int()> ping = [this] {
      store_->Ping();
      return 0;
    };
    co_await RunOn(dbPool_, &ping);
  } catch (const StoreError&) {
    ok = false;
  }
  co_return ok ? Text(200, "ok") : Text(503, "database unavailable");
}

asio::awaitable<Reply> Service::Handle(const Request& request) {
  struct Route {
    std::string_view path;
    std::string_view method;
    int kind;
  };
  static constexpr Route kRoutes[] = {{"/App/GetRecord_Game.php", "POST", 0},
                                      {"/App/UploadRecord.php", "POST", 1},
                                      {"/App/Version.php", "GET", 2},
                                      {"/healthz", "GET", 3}};
  const std::string_view path = PathOf(request.target);
  for (const Route& route : kRoutes) {
    if (path != route.path) continue;
    if (request.method != route.method) {
      Reply r = Text(405, "method not allowed");
      r.allow = route.method == "GET" ? "GET" : "POST";
      co_return r;
    }
    if (route.kind == 2) co_return Text(200, config_.versionReply);
    Reply r;
    if (route.kind == 3) {
      r = co_await Health();
      co_return r;
    }
    std::string error;
    std::optional<Form> form = ParseForm(request.body, &error);
    if (!form) co_return Text(400, error);
    if (route.kind == 0) r = co_await Query(*form);
    else r = co_await Upload(*form, request.client);
    co_return r;
  }
  co_return Text(404, "not found");
}

}  // namespace pts
