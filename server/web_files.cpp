/*
 * Answers GET and HEAD requests with static files from one folder. The target is decoded and
 * checked as text, joined to the root, then resolved on disk and checked again, so that links
 * cannot lead outside. Serve then picks the plain file or a compressed copy beside it, derives the
 * ETag from the one picked, and returns either a 304 or the path and size to send. Any request it
 * cannot satisfy gets the same 404, whatever the reason.
 */
#include "web_files.h"

#include "form.h"
#include "text/read_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace pts {

namespace {

// Folds only ASCII letters, so the result does not depend on the locale.
bool SameCoding(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Whether Accept-Encoding takes coding (names compared without regard to case, RFC 9110 §8.4.1).
bool Accepts(std::string_view acceptEncoding, std::string_view wanted) {
  // Walks the comma-separated items and accepts on the first one that names the coding or "*" and
  // is not refused. For "gzip;q=0, br" gzip is refused and br accepted. An empty header accepts
  // nothing, so the plain file is sent.
  size_t at = 0;
  while (at < acceptEncoding.size()) {
    size_t end = acceptEncoding.find(',', at);
    if (end == std::string_view::npos) end = acceptEncoding.size();
    std::string_view item = acceptEncoding.substr(at, end - at);
    at = end + 1;
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const size_t semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (!SameCoding(coding, wanted) && coding != "*") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view q = item.substr(semi + 1);
    while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
    // "q=0", "q=0.0", "q=0.000" refuse it.
    if (q.rfind("q=0", 0) == 0 && q.substr(3).find_first_not_of(".0") == std::string_view::npos) continue;
    return true;
  }
  return false;
}

// A substring search covers a list of tags and the W/ prefix alike. The etag includes its quotes,
// so the plain file's tag does not match the longer one ending in -br.
bool EtagMatches(std::string_view ifNoneMatch, const std::string& etag) {
  if (ifNoneMatch == "*") return true;
  return ifNoneMatch.find(etag) != std::string_view::npos;
}

// The page runs only its own scripts and WebAssembly, is framed by no one and tells no one
// where it was.
constexpr std::pair<const char*, const char*> kPageHeaders[] = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob: data:; "
     "font-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src 'self'; media-src 'self' blob:; "
     "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
    {"Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=(), usb=(), fullscreen=(self)"},
    {"X-Frame-Options", "DENY"},
};

}  // namespace

WebFiles::WebFiles(const std::string& dir) {
  std::error_code ec;
  // Resolved once to an absolute path without links, because Serve compares other resolved paths
  // against it by prefix.
  root_ = std::filesystem::canonical(dir, ec);
  if (ec || !std::filesystem::is_directory(root_)) throw std::runtime_error("--web " + dir + " is not a folder");
}

std::string_view WebFiles::ContentType(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},     {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},             {".json", "application/json"},
      {".webmanifest", "application/manifest+json"}, {".png", "image/png"},
      {".ttf", "font/ttf"},                      {".otf", "font/otf"},
      {".woff2", "font/woff2"},                  {".woff", "font/woff"},
      {".css", "text/css; charset=utf-8"},       {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},                  {".txt", "text/plain; charset=utf-8"},
      {".ogg", "audio/ogg"},                     {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},                    {".data", "application/octet-stream"}};
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot);
    for (const auto& [e, type] : kTypes)
      if (e.size() == ext.size() && std::equal(e.begin(), e.end(), ext.begin(), [](char a, char b) {
            // Only the name's letters are folded, so entries in the table must be lower case.
            // "LOGO.PNG" gives image/png.
            return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
          }))
        return type;
  }
  return "application/octet-stream";
}

bool WebFiles::IsHashedName(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  // A dot- or dash-separated piece of at least 8 hex digits before the extension.
  size_t at = 0;
  while (at < name.size()) {
    size_t end = name.find_first_of(".-", at);
    if (end == std::string_view::npos) break;  // the last piece is the extension
    const std::string_view piece = name.substr(at, end - at);
    // "app.0123abcd.js" passes: "app" is the first piece and is skipped, then "0123abcd" has 8 hex
    // digits. "deadbeef.js" fails because its only candidate starts at 0, and "app-0123abcd" fails
    // because its last piece is taken for the extension.
    if (at > 0 && piece.size() >= 8 &&
        piece.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos)
      return true;
    at = end + 1;
  }
  return false;
}

// Returns the path without a leading slash, empty for "/", or nullopt when it is refused. Repeated
// slashes collapse: "//a///b" gives "a/b".
std::optional<std::string> WebFiles::SafeRelativePath(std::string_view target) {
  // The query is cut before decoding, so an encoded question mark stays part of the file name.
  const size_t q = target.find('?');
  std::string_view path = q == std::string_view::npos ? target : target.substr(0, q);
  if (path.empty() || path.front() != '/') return std::nullopt;
  // Decoding comes before the segment tests, so "%2e%2e" is seen as ".." and refused.
  const std::optional<std::string> maybe = PercentDecode(path, false);
  if (!maybe) return std::nullopt;
  const std::string& decoded = *maybe;
  std::string out;
  size_t at = 1;
  while (at <= decoded.size()) {
    size_t end = decoded.find('/', at);
    if (end == std::string::npos) end = decoded.size();
    const std::string_view seg = std::string_view(decoded).substr(at, end - at);
    at = end + 1;
    if (seg.empty()) continue;
    if (seg == "." || seg == ".." || seg.front() == '.') return std::nullopt;  // also hides dot files
    // Backslash and colon have path meanings on some systems, and a NUL would end the name early
    // in C calls. The unsigned cast keeps UTF-8 bytes, negative as signed char, from counting as
    // control characters.
    for (char c : seg)
      if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

Reply WebFiles::Serve(const Request& request) const {
  const Reply notFound{404, "not found"};
  if (request.method != "GET" && request.method != "HEAD") return notFound;
  const std::string_view acceptEncoding = request.Header("Accept-Encoding");
  const std::string_view ifNoneMatch = request.Header("If-None-Match");
  std::optional<std::string> rel = SafeRelativePath(request.target);
  if (!rel) return notFound;
  // The relative path must not start with a slash: joining an absolute path would replace the
  // root.
  std::filesystem::path file = root_ / *rel;
  std::error_code ec;
  if (rel->empty() || std::filesystem::is_directory(file, ec)) file /= "index.html";
  // A symbolic link may point anywhere: what is served must really lie in the folder.
  const std::filesystem::path real = std::filesystem::canonical(file, ec);
  if (ec) return notFound;
  // The added slash makes the prefix end at a folder boundary, so with root /srv/web the path
  // /srv/web2/x does not match.
  const std::string realText = real.string(), rootText = root_.string() + "/";
  if (realText.rfind(rootText, 0) != 0 || !std::filesystem::is_regular_file(real, ec))
    return notFound;

  // A compressed copy beside the file (brotli first, then gzip) when the client takes it.
  std::filesystem::path served = real;
  const char* encoding = nullptr;
  bool hasCopy = false;
  for (const auto& [suffix, coding] : {std::pair<const char*, const char*>{".br", "br"}, {".gz", "gzip"}}) {
    const std::filesystem::path copy = real.string() + suffix;
    if (!std::filesystem::is_regular_file(copy, ec) || std::filesystem::canonical(copy, ec).string().rfind(rootText, 0) != 0)
      continue;
    // Set even when the client does not take the copy: the plain reply also depended on
    // Accept-Encoding, and the Vary header must tell caches so.
    hasCopy = true;
    if (!encoding && Accepts(acceptEncoding, coding)) {
      encoding = coding;
      served = copy;
    }
  }
  struct stat st {};
  // Measures the file actually sent, so the size and tag of a compressed reply are those of the
  // copy.
  if (::stat(served.c_str(), &st) != 0) return notFound;
  char etag[64];
  // Size and modification time in nanoseconds, both in hex, plus the coding: a plain 4096-byte
  // file starts with "1000-. At most 16 digits each, with quotes, dashes, coding and terminator,
  // fit in the 64 bytes.
  std::snprintf(etag, sizeof etag, "\"%llx-%llx%s\"", static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<unsigned long long>(st.st_mtim.tv_nsec),
                encoding ? (std::string("-") + encoding).c_str() : "");
  Reply reply;
  std::vector<std::pair<std::string, std::string>>& headers = reply.headers;
  // Type and caching go by the original name, not the copy's, so app.js.br is still announced as
  // JavaScript.
  headers.emplace_back("Content-Type", std::string(ContentType(real.filename().string())));
  headers.emplace_back("ETag", etag);
  headers.emplace_back("X-Content-Type-Options", "nosniff");
  // A name with a hash may be kept for a year, so its content must never change under that name.
  // Other files may be stored too, but no-cache makes the browser check back with the ETag before
  // each use.
  headers.emplace_back("Cache-Control", IsHashedName(real.filename().string()) ? "public, max-age=31536000, immutable" : "no-cache");
  for (const auto& [name, value] : kPageHeaders) headers.emplace_back(name, value);
  if (hasCopy) headers.emplace_back("Vary", "Accept-Encoding");
  if (encoding) headers.emplace_back("Content-Encoding", encoding);
  // Checked after the headers are filled in, so a 304 carries the same ETag, caching and Vary
  // headers as the full reply, but no file.
  if (!ifNoneMatch.empty() && EtagMatches(ifNoneMatch, etag)) {
    reply.status = 304;
    return reply;
  }
  // Streamed by the connection in pieces: a reply costs the same memory whatever the file's size.
  reply.file = served.string();
  reply.fileSize = static_cast<uint64_t>(st.st_size);
  return reply;
}

}  // namespace pts
