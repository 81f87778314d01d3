#pragma once
// URL-encoded form bodies (application/x-www-form-urlencoded).
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pts {

struct Form {
  std::map<std::string, std::string, std::less<>> fields;
  std::optional<std::string> Get(std::string_view name) const;
};

// Decodes "a=1&b=x%20y+z". Pieces without "=" are names with an empty value; empty pieces
// are skipped. Fails (nullopt, with the reason in *error) on a bad %-escape or on a field
// given twice, so two readers of one body can never disagree about it.
std::optional<Form> ParseForm(std::string_view body, std::string* error);

// %XX decoding, and "+" as a space when plusIsSpace (form fields, not paths); nullopt on a
// bad escape.
std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace);
inline std::optional<std::string> UrlDecode(std::string_view s) { return PercentDecode(s, true); }

}  // namespace pts
