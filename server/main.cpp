// poem-tiles-server: the Poem Tiles leaderboard service, and its operator commands.
#include <utility>  // boost/asio/awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "backup.h"
#include "config.h"
#include "http_server.h"
#include "metrics.h"
#include "service.h"
#include "web_files.h"

#ifndef PT_ASSETS_DIR
#define PT_ASSETS_DIR "assets"
#endif

extern char** environ;

namespace {

using namespace pts;

std::unique_ptr<Store> OpenStore(const Config& c) {
  if (!c.dbUrl.empty()) return OpenPostgresStore(c.dbUrl, c.dbThreads + 1);
  return OpenSqliteStore(c.dataDir);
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

int Admin(const Config& c) {
  const std::vector<std::string>& a = c.admin;
  auto usage = [] {
    std::fprintf(stderr, "usage: poem-tiles-server [--data DIR | --db URL] admin list POEM LEVEL | delete ID | export\n"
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
  std::unique_ptr<Store> store = OpenStore(c);
  if (a[0] == "list" && a.size() == 3) {
    std::optional<int> level = ParseInt(a[2], 0, 2);
    if (!level) return usage();
    std::fputs(kRowHeader, stdout);
    for (const AdminRow& r : store->List(a[1], *level)) PrintRow(r);
    return 0;
  }
  if (a[0] == "delete" && a.size() == 2) {
    std::optional<int> id = ParseInt(a[1], 1, 2147483647);
    if (!id) return usage();
    if (!store->Delete(*id)) {
      std::fprintf(stderr, "no record %d (or it is deleted already)\n", *id);
      return 1;
    }
    std::printf("deleted %d\n", *id);
    return 0;
  }
  if (a[0] == "export" && a.size() == 1) {
    std::fputs(kRowHeader, stdout);
    store->Export(PrintRow);
    return 0;
  }
  return usage();
}

int Serve(const Config& c) {
  Titles titles = !c.titlesFile.empty() ? LoadTitlesFromFile(c.titlesFile)
                                        : LoadTitlesFromAssets(c.assetsDir.empty() ? PT_ASSETS_DIR : c.assetsDir);
  Service service(c, OpenStore(c), std::move(titles));
  // The main thread handles signals; each network thread runs its own context and accepts its
  // own connections, so a connection's work never crosses threads.
  const unsigned n = c.threads > 0 ? static_cast<unsigned>(c.threads) : std::max(1u, std::thread::hardware_concurrency());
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
  std::unique_ptr<MetricsListener> metrics;
  if (!c.metricsHost.empty()) {
    metrics = std::make_unique<MetricsListener>(ioc, c.metricsHost, c.metricsPort, [&service] { return service.metrics().Render(); });
    std::printf("metrics on %s:%u\n", c.metricsHost.c_str(), metrics->Port());
  }
  std::fflush(stdout);

  asio::signal_set signals(ioc, SIGINT, SIGTERM);
  asio::steady_timer poll(ioc);
  Clock::time_point giveUp;
  // After a stop, run() ends once the last connection has closed (or at giveUp).
  std::function<void()> waitForConnections = [&] {
    if (server.OpenConnections() == 0 || Clock::now() > giveUp) {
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
    std::printf("stopping: answering the requests in flight\n");
    std::fflush(stdout);
    giveUp = Clock::now() + std::chrono::seconds(15);
    waitForConnections();
  });
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back([&ctx = *w] { ctx.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  service.Stop();
  std::printf("stopped\n");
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
