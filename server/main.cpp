// poem-tiles-server: the Poem Tiles leaderboard service, and its operator commands.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "backup.h"
#include "config.h"
#include "http_server.h"
#include "log.h"
#include "metrics.h"
#include "service.h"
#include "web_files.h"

#ifndef PT_ASSETS_DIR
#define PT_ASSETS_DIR "assets"
#endif

extern char** environ;

namespace {

using namespace pts;

std::unique_ptr<Store> OpenStore(const Config& c, StoreOptions options = {}) {
  options.timeoutMs = c.dbTimeoutMs;
  if (!c.dbUrl.empty()) return OpenPostgresStore(c.dbUrl, c.dbThreads + 1, options);
  return OpenSqliteStore(c.dataDir, options);
}

// A stored text as one tab-separated field: backslash, tab, newline, carriage return and
// the other control characters written as escapes, whatever the database holds.
std::string Field(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (u < 0x20 || u == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else out += c;
  }
  return out;
}

void PrintRow(const AdminRow& r) {
  std::printf("%lld\t%s\t%d\t%s\t%d\t%d\t%s\t%s\t%s\n", static_cast<long long>(r.id), Field(r.poem).c_str(), r.level,
              Field(r.playerName).c_str(), r.time, r.score, Field(r.clientId).c_str(), Field(r.createdAt).c_str(),
              r.deleted ? "deleted" : "");
}

constexpr const char* kRowHeader = "id\tpoem\tlevel\tplayerName\ttime\tscore\tclientId\tcreatedAt\tdeleted\n";

// A daily board's row: its date after the id, then the fields of a record's row.
void PrintDailyRow(const AdminRow& r) {
  std::printf("%lld\t%s\t", static_cast<long long>(r.id), Field(r.day).c_str());
  std::printf("%s\t%d\t%s\t%d\t%d\t%s\t%s\t%s\n", Field(r.poem).c_str(), r.level, Field(r.playerName).c_str(), r.time, r.score,
              Field(r.clientId).c_str(), Field(r.createdAt).c_str(), r.deleted ? "deleted" : "");
}

constexpr const char* kDailyRowHeader = "id\tdate\tpoem\tlevel\tplayerName\ttime\tscore\tclientId\tcreatedAt\tdeleted\n";

int Admin(const Config& c) {
  const std::vector<std::string>& a = c.admin;
  auto usage = [] {
    std::fprintf(stderr, "usage: poem-tiles-server [--data DIR | --db URL] admin list POEM LEVEL | delete ID | export\n"
                 "       poem-tiles-server [--data DIR | --db URL] admin list-daily DATE | delete-daily ID | export-daily\n"
                 "       poem-tiles-server [--data DIR] admin backup FILE | restore FILE | check\n");
    return 2;
  };
  if (a.empty()) return usage();
  // Backups work on the SQLite file itself and never create or migrate a database.
  if (a[0] == "backup" || a[0] == "restore" || a[0] == "check") {
    if (!c.dbUrl.empty()) {
      std::fprintf(stderr, "admin %s is for SQLite; for PostgreSQL use pg_dump and pg_restore\n", a[0].c_str());
      return 2;
    }
    if (a[0] == "backup" && a.size() == 2) return BackupSqlite(c.dataDir, a[1]);
    if (a[0] == "restore" && a.size() == 2) return RestoreSqlite(a[1], c.dataDir);
    if (a[0] == "check" && a.size() == 1) return CheckSqlite(c.dataDir);
    return usage();
  }
  // An operator's command never creates a database; list and export only read.
  StoreOptions options;
  options.create = false;
  options.readOnly = a[0] == "list" || a[0] == "export" || a[0] == "list-daily" || a[0] == "export-daily";
  std::unique_ptr<Store> store = OpenStore(c, options);
  if (a[0] == "list" && a.size() == 3) {
    std::optional<int> level = ParseInt(a[2], 0, 2);
    if (!level) return usage();
    std::fputs(kRowHeader, stdout);
    for (const AdminRow& r : store->List(a[1], *level)) PrintRow(r);
    return 0;
  }
  if ((a[0] == "delete" || a[0] == "delete-daily") && a.size() == 2) {
    std::optional<int> id = ParseInt(a[1], 1, 2147483647);
    if (!id) return usage();
    const bool daily = a[0] == "delete-daily";
    if (!(daily ? store->DeleteDaily(*id) : store->Delete(*id))) {
      std::fprintf(stderr, "no %s %d (or it is deleted already)\n", daily ? "daily record" : "record", *id);
      return 1;
    }
    std::printf("deleted %d\n", *id);
    return 0;
  }
  if (a[0] == "list-daily" && a.size() == 2) {
    const std::optional<pt::CivilDate> day = pt::ParseCivilDate(a[1]);
    if (!day) return usage();
    std::fputs(kDailyRowHeader, stdout);
    for (const AdminRow& r : store->ListDaily(pt::FormatCivilDate(*day))) PrintDailyRow(r);
    return 0;
  }
  if (a[0] == "export-daily" && a.size() == 1) {
    std::fputs(kDailyRowHeader, stdout);
    store->ExportDaily(PrintDailyRow);
    return 0;
  }
  if (a[0] == "export" && a.size() == 1) {
    std::fputs(kRowHeader, stdout);
    store->Export(PrintRow);
    return 0;
  }
  return usage();
}

// Descriptors besides the connections': listening sockets, database files, logs, spares.
int ReservedDescriptors(const Config& c, unsigned threads) {
  return static_cast<int>(threads) + 4 * (c.dbThreads + 3) + 64;
}

// Raises the soft descriptor limit to the hard one, and lowers the connection cap (saying so)
// when even that cannot hold it; false when not even a few connections fit.
bool FitDescriptors(Config& c, unsigned threads) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return true;
  if (lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    getrlimit(RLIMIT_NOFILE, &lim);
  }
  // A connection serving a file holds a second descriptor while it does.
  const int perConnection = c.webDir.empty() ? 1 : 2;
  const long long room = (static_cast<long long>(lim.rlim_cur) - ReservedDescriptors(c, threads)) / perConnection;
  if (room >= c.maxConnections) return true;
  if (room < 8) {
    std::fprintf(stderr, "poem-tiles-server: the descriptor limit %llu is too small to serve (raise ulimit -n)\n",
                 static_cast<unsigned long long>(lim.rlim_cur));
    return false;
  }
  std::fprintf(stderr, "poem-tiles-server: the descriptor limit %llu holds %lld connections: --max-connections lowered from %d\n",
               static_cast<unsigned long long>(lim.rlim_cur), room, c.maxConnections);
  c.maxConnections = static_cast<int>(room);
  return true;
}

int Serve(Config c) {
  const unsigned n = c.threads > 0 ? static_cast<unsigned>(c.threads) : std::max(1u, std::thread::hardware_concurrency());
  if (!FitDescriptors(c, n)) return 1;
  Titles titles = !c.titlesFile.empty() ? LoadTitlesFromFile(c.titlesFile)
                                        : LoadTitlesFromAssets(c.assetsDir.empty() ? PT_ASSETS_DIR : c.assetsDir);
  Service service(c, OpenStore(c), std::move(titles));
  // The main thread handles signals; each network thread runs its own context and accepts its
  // own connections, so a connection's work never crosses threads.
  asio::io_context ioc(1);
  std::vector<std::unique_ptr<asio::io_context>> workers;
  std::vector<asio::io_context*> workerPtrs;
  using Guard = asio::executor_work_guard<asio::io_context::executor_type>;
  std::vector<Guard> guards;
  for (unsigned i = 0; i < n; ++i) {
    workers.push_back(std::make_unique<asio::io_context>(1));
    workerPtrs.push_back(workers.back().get());
    guards.push_back(asio::make_work_guard(*workers.back()));
  }
  HttpServer server(ioc, workerPtrs, c, service);
  std::unique_ptr<WebFiles> web;
  if (!c.webDir.empty()) {
    web = std::make_unique<WebFiles>(c.webDir);
    server.SetFallback([&web](const Request& r) { return web->Serve(r); });
  }
  server.Start();
  std::printf("poem-tiles-server listening on %s:%u (%s, %s)\n", c.listenHost.c_str(), server.Port(),
              c.certFile.empty() ? "HTTP" : "HTTPS", c.dbUrl.empty() ? ("SQLite in " + c.dataDir).c_str() : "PostgreSQL");
  service.metrics().SetOpenConnections([&server] { return server.OpenConnections(); });
  service.metrics().SetWaitingConnections([&server] { return server.WaitingConnections(); });
  service.metrics().SetDroppedLogLines([] { return Log().dropped(); });
  std::unique_ptr<MetricsListener> metrics;
  if (!c.metricsHost.empty()) {
    metrics = std::make_unique<MetricsListener>(ioc, c.metricsHost, c.metricsPort, [&service] { return service.metrics().Render(); });
    std::printf("metrics on %s:%u\n", c.metricsHost.c_str(), metrics->Port());
  }
  std::fflush(stdout);
  // From here on nothing waits for whoever reads the output.
  Log().Start();

  asio::signal_set signals(ioc, SIGINT, SIGTERM);
  asio::signal_set reload(ioc, SIGHUP);
  asio::steady_timer poll(ioc);
  Clock::time_point giveUp;
  bool cut = false;
  // After a stop, run() ends once the last connection has closed; at giveUp the ones left
  // are cut, and a moment later the threads end whatever remains.
  std::function<void()> waitForConnections = [&] {
    const auto now = Clock::now();
    if (!cut && now > giveUp) {
      cut = true;
      server.CancelAll();
    }
    if (server.OpenConnections() == 0 || now > giveUp + std::chrono::seconds(2)) {
      guards.clear();
      for (auto& w : workers) w->stop();
      ioc.stop();
      return;
    }
    poll.expires_after(std::chrono::milliseconds(20));
    poll.async_wait([&](const boost::system::error_code& e) {
      if (!e) waitForConnections();
    });
  };
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    server.Stop();  // first, so that whoever reads the line below finds new replies closing
    if (metrics) metrics->Stop();
    LogOut("stopping: answering the requests in flight\n");
    giveUp = Clock::now() + std::chrono::milliseconds(c.stopTimeoutMs);
    waitForConnections();
  });
  std::function<void()> onReload = [&] {
    reload.async_wait([&](const boost::system::error_code& ec, int) {
      if (ec) return;
      std::string error;
      if (server.ReloadTls(&error)) LogOut("reloaded the certificate for new connections\n");
      else LogErr("poem-tiles-server: the certificate could not be reloaded, the old one stays: " + error + "\n");
      onReload();
    });
  };
  onReload();
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back([&ctx = *w] { ctx.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  // Work still queued for the database finishes (or fails) before the connections it would
  // answer go; then the listening sockets, then the contexts with the connections they hold,
  // all while the server they report to still exists.
  service.Stop();
  service.Drain();
  server.CloseAcceptors();
  workers.clear();
  LogOut("stopped\n");
  Log().Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed log pipe must not end the service: writes to it fail instead.
  std::signal(SIGPIPE, SIG_IGN);
  ParseResult parsed = ParseCommandLine(argc, argv, environ);
  if (!parsed.config) {
    std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
    if (parsed.exitCode != 0) std::fputc('\n', stderr);
    return parsed.exitCode;
  }
  try {
    if (!parsed.config->admin.empty() || (argc > 1 && std::string(argv[argc - 1]) == "admin"))
      return Admin(*parsed.config);
    return Serve(*parsed.config);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "poem-tiles-server: %s\n", e.what());
    return 1;
  }
}
