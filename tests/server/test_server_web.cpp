// Paths, types and cache rules of the browser build's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <unistd.h>

#include "web_files.h"

namespace {

using pts::WebFiles;

// Tests WebFiles from two sides. The functions that map a request target to a relative path,
// recognise hashed names and choose a content type are called on plain strings, with nullopt as
// the expected answer for a refused target. The folder tests write a page to disk, pass a
// hand-made GET request through Serve, and read the headers of the reply.
struct PathCase {
  const char* target;
  std::optional<std::string> relative;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.target; }
class WebPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(WebPaths, StayInsideTheFolder) { EXPECT_EQ(WebFiles::SafeRelativePath(GetParam().target), GetParam().relative); }

// Escapes count as the characters they stand for: "/%2E%2E/x" is "/../x" once decoded and is
// refused like "/..". The query is cut off, a doubled slash becomes one, and a plus stays a plus.
INSTANTIATE_TEST_SUITE_P(
    Targets, WebPaths,
    ::testing::Values(PathCase{"/", ""}, PathCase{"/index.html", "index.html"}, PathCase{"/fonts//kai.ttf?v=2", "fonts/kai.ttf"},
                      PathCase{"/a%20b.png", "a b.png"}, PathCase{"/a+b.js", "a+b.js"}, PathCase{"/..", std::nullopt},
                      PathCase{"/a/../../etc/passwd", std::nullopt}, PathCase{"/%2E%2E/x", std::nullopt},
                      PathCase{"/a%2F..%2F..%2Fx", std::nullopt}, PathCase{"/a\\..\\x", std::nullopt},
                      PathCase{"/.git/config", std::nullopt}, PathCase{"/a%00.js", std::nullopt},
                      PathCase{"/c:/x", std::nullopt}, PathCase{"/%zz", std::nullopt}, PathCase{"/%4", std::nullopt},
                      PathCase{"relative", std::nullopt}));

TEST(WebFileNames, HashedNamesAreRecognisedAndOthersAreNot) {
  for (const char* hashed : {"app.3f9a2b1c.js", "poem-tiles.0123456789abcdef.wasm", "kai-deadbeef.woff2", "a/b/x.ABCDEF12.png"})
    EXPECT_TRUE(WebFiles::IsHashedName(hashed)) << hashed;
  // "app.3f9a2b1.js" has seven hex digits where "app.3f9a2b1c.js" above has eight,
  // "app.3f9a2b1g.js" has eight characters but g is no hex digit, and "deadbeef.js" has no name
  // before its digits.
  for (const char* plain : {"index.html", "poem-tiles.wasm", "deadbeef.js", "app.3f9a2b1.js", "app.3f9a2b1g.js", "manifest.webmanifest"})
    EXPECT_FALSE(WebFiles::IsHashedName(plain)) << plain;
}

TEST(WebFileNames, TypesFollowTheExtension) {
  EXPECT_EQ(WebFiles::ContentType("poem-tiles.wasm"), "application/wasm");
  EXPECT_EQ(WebFiles::ContentType("INDEX.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(WebFiles::ContentType("site.webmanifest"), "application/manifest+json");
  EXPECT_EQ(WebFiles::ContentType("kai.woff2"), "font/woff2");
  EXPECT_EQ(WebFiles::ContentType("noextension"), "application/octet-stream");
}

// A folder with a page.
class WebFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("pt-web-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "index.html", std::ios::binary) << "<!doctype html>";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  pts::Reply Get(std::string_view target, std::string_view acceptEncoding) const {
    pts::Request r;
    r.method = "GET";
    r.target = target;
    if (!acceptEncoding.empty()) r.headers.emplace_back("Accept-Encoding", acceptEncoding);
    return WebFiles(dir_.string()).Serve(r);
  }
  // A missing header reads as an empty string, and names must match in case too.
  static std::string HeaderOf(const pts::Reply& reply, std::string_view name) {
    for (const auto& [n, v] : reply.headers)
      if (n == name) return v;
    return "";
  }

  std::filesystem::path dir_;
};

TEST_F(WebFolder, ThePageMayRunOnlyItsOwnCodeAndIsFramedByNoOne) {
  const pts::Reply reply = Get("/", "gzip");
  ASSERT_EQ(reply.status, 200);
  const std::string csp = HeaderOf(reply, "Content-Security-Policy");
  // The semicolon after 'wasm-unsafe-eval' belongs to the check: no further script source may
  // follow it.
  for (const char* part : {"default-src 'self'", "script-src 'self' 'wasm-unsafe-eval';", "frame-ancestors 'none'",
                           "object-src 'none'", "base-uri 'none'"})
    EXPECT_NE(csp.find(part), std::string::npos) << part << " in " << csp;
  // An absent header would pass this line too; the parts required above rule that out.
  EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << csp;
  EXPECT_EQ(HeaderOf(reply, "Referrer-Policy"), "no-referrer");
  EXPECT_NE(HeaderOf(reply, "Permissions-Policy").find("camera=()"), std::string::npos);
  EXPECT_EQ(HeaderOf(reply, "X-Frame-Options"), "DENY");
}

}  // namespace
