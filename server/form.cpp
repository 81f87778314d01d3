/*
 * Splits a URL-encoded body into fields, decodes them and gathers them in the map that Form::Get
 * reads. One bad escape or repeated name fails the whole body.
 */
#include "form.h"

namespace pts {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> Form::Get(std::string_view name) const {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the text: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, an
      // "A".
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Form> ParseForm(std::string_view body, std::string* error) {
  Form form;
  size_t start = 0;
  // After the last piece, start is one past the size, which ends the loop.
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view piece = body.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    // Decoding follows splitting, so "%26" becomes a "&" within the text and separates nothing.
    std::optional<std::string> name = UrlDecode(piece.substr(0, eq));
    std::optional<std::string> value =
        eq == std::string_view::npos ? std::string() : UrlDecode(piece.substr(eq + 1));
    if (!name || !value) {
      if (error) *error = "malformed form encoding";
      return std::nullopt;
    }
    // Names are compared decoded: "a=1&%61=2" counts as a repeat.
    if (!form.fields.emplace(std::move(*name), std::move(*value)).second) {
      if (error) *error = "a form field is given twice";
      return std::nullopt;
    }
  }
  return form;
}

}  // namespace pts
