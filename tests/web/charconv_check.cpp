// The browser build's floating-point from_chars (src/platform/web/compat/charconv), run
// under node: each case reads a text and checks the value, where reading stopped and the
// error. Prints one line per failing case and "N passed, N failed".
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

// Runs std::from_chars over a table of texts, comparing the error, the value and the place where
// reading stopped, and then tries one float case by itself. Passes and failures are counted
// through to the end, so one failure does not hide the next. The exit status is 1 when anything
// failed.
struct Case {
  const char* name;
  const char* text;
  std::chars_format fmt;
  std::errc ec;
  double value;    // when ec is success
  size_t stopped;  // bytes read
};

int main() {
  using std::chars_format;
  using std::errc;
  const Case cases[] = {
      {"a plain decimal reads whole", "0.8", chars_format::general, errc{}, 0.8, 3},
      {"a negative number", "-2.5", chars_format::general, errc{}, -2.5, 4},
      {"an exponent in general form", "1e3", chars_format::general, errc{}, 1000, 3},
      {"fixed form stops before an exponent", "1e3", chars_format::fixed, errc{}, 1, 1},
      {"reading stops at trailing text", "2.5kg", chars_format::general, errc{}, 2.5, 3},
      {"hexadecimal is not read in general form", "0x10", chars_format::general, errc{}, 0, 1},
      {"a leading space is refused", " 1", chars_format::general, errc::invalid_argument, 0, 0},
      {"a leading plus is refused", "+1", chars_format::general, errc::invalid_argument, 0, 0},
      {"letters are refused", "abc", chars_format::general, errc::invalid_argument, 0, 0},
      {"empty text is refused", "", chars_format::general, errc::invalid_argument, 0, 0},
      {"too large for a double", "1e999", chars_format::general, errc::result_out_of_range, 0, 5},
  };
  int passed = 0, failed = 0;
  for (const Case& c : cases) {
    // No case reads as -7. On an error from_chars must leave the output alone, so finding -7
    // afterwards proves that it did.
    double v = -7;
    const auto r = std::from_chars(c.text, c.text + std::strlen(c.text), v, c.fmt);
    const bool valueOk = c.ec == errc{} ? std::fabs(v - c.value) < 1e-12 : v == -7;
    // The stopping place is not compared for invalid_argument. It is for a value out of range:
    // "1e999" must be consumed whole, all 5 bytes.
    const bool ok = r.ec == c.ec && valueOk && (c.ec == errc::invalid_argument || r.ptr == c.text + c.stopped);
    if (!ok) std::printf("FAILED: %s (\"%s\": value %g, read %d bytes)\n", c.name, c.text, v, int(r.ptr - c.text));
    ok ? ++passed : ++failed;
  }
  float f = -7;
  // Just above the largest float, about 3.4028e38, yet well within a double. Reading it as a
  // double and narrowing without a range check would fail here.
  const char* big = "3.5e38";
  const auto r = std::from_chars(big, big + std::strlen(big), f);
  if (r.ec == errc::result_out_of_range && f == -7) {
    ++passed;
  } else {
    std::printf("FAILED: a float refuses what only a double holds (value %g)\n", double(f));
    ++failed;
  }
  std::printf("charconv: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
