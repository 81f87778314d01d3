#pragma once
// Small string helpers shared by the game, its tools and the leaderboard service.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pt {

// s without the white space (space, tab, CR, LF, form feed, vertical tab) at both ends.
std::string_view Trim(std::string_view s);

// Views of the pieces between every occurrence of sep, empty pieces kept ("a||b" -> a, "",
// b); an empty input gives one empty piece. The views point into s.
std::vector<std::string_view> SplitView(std::string_view s, std::string_view sep);

// A switch's value: true/false, 1/0, yes/no, on/off in any case; nullopt for anything else.
std::optional<bool> ParseSwitch(std::string_view value);

// A text made fit for one field of a line of tab-separated fields: "%", tab, line breaks
// and the other control bytes are written as %XX. UnescapeField reads it back; nullopt for
// a "%" without two hex digits after it.
std::string EscapeField(std::string_view s);
std::optional<std::string> UnescapeField(std::string_view s);

// The whole of s as a number of type T: no white space, no "+", nothing left over, within
// T's range ("-" only for signed and floating types). Floating values take fmt.
template <class T>
bool ParseNumber(std::string_view s, T& out, std::chars_format fmt = std::chars_format::general) {
  if (s.empty()) return false;
  T v{};
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>) r = std::from_chars(s.data(), s.data() + s.size(), v, fmt);
  else r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

// The leaderboard's and the version check's replies are read the way the game first read
// them: white space around the number and a leading "+" are allowed ("+-1" is not). Only
// replies from the service go through here; everything the service itself reads is strict.
template <class T>
bool ParseReplyNumber(std::string_view s, T& out, std::chars_format fmt = std::chars_format::general) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  return ParseNumber(s, out, fmt);
}

}  // namespace pt
