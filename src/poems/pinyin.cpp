/*
 * Parses the pinyin table and reads lines by it. Parse and Readings both cut text into code points
 * and test them with IsReadCharacter, so a run found in a line is spelled like the key it was
 * stored under. Parse admits a run only with one reading a character, and Readings leans on that
 * when it spreads the readings over the line.
 */
#include "poems/pinyin.h"

#include <utf8.h>

#include <iterator>

#include "text/utf.h"

namespace pt {

namespace {

// Broken UTF-8 is replaced before decoding because utf8to32 throws on it. The U+FFFD put in is no
// ideograph, so it ends a run in a line and makes a table's run bad.
std::u32string CodePoints(std::string_view s) {
  std::string text(s);
  if (!utf8::is_valid(text.begin(), text.end())) {
    std::string fixed;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(fixed));
    text = std::move(fixed);
  }
  std::u32string out;
  utf8::utf8to32(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

std::string Utf8Of(char32_t c) {
  std::string out;
  utf8::append(c, std::back_inserter(out));
  return out;
}

}  // namespace

bool IsReadCharacter(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x2FA1F);
}

std::vector<std::string> ReadRuns(std::string_view line) {
  std::vector<std::string> runs;
  std::string run;
  for (char32_t c : CodePoints(line)) {
    if (IsReadCharacter(c)) {
      run += Utf8Of(c);
    } else if (!run.empty()) {
      runs.push_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(std::move(run));
  return runs;
}

PinyinTable PinyinTable::Parse(std::string_view text) {
  PinyinTable table;
  for (std::string& line : Split(text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      ++table.badLines;
      continue;
    }
    std::string run = line.substr(0, tab);
    std::vector<std::string> readings;
    for (std::string& r : Split(std::string_view(line).substr(tab + 1), " "))
      if (!r.empty()) readings.push_back(std::move(r));
    const std::u32string chars = CodePoints(run);
    // An empty run, from a line that starts with a tab, is bad even when it has no readings and
    // both counts are 0.
    bool allRead = !chars.empty();
    for (char32_t c : chars) allRead = allRead && IsReadCharacter(c);
    if (!allRead || readings.size() != chars.size()) {
      ++table.badLines;
      continue;
    }
    // A run listed twice keeps its later readings.
    table.runs_[std::move(run)] = std::move(readings);
  }
  return table;
}

const std::vector<std::string>* PinyinTable::Find(const std::string& run) const {
  auto it = runs_.find(run);
  return it == runs_.end() ? nullptr : &it->second;
}

std::vector<std::string> PinyinTable::Readings(std::string_view line) const {
  const std::u32string chars = CodePoints(line);
  std::vector<std::string> out(chars.size());
  size_t i = 0;
  while (i < chars.size()) {
    if (!IsReadCharacter(chars[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    std::string run;
    while (end < chars.size() && IsReadCharacter(chars[end])) run += Utf8Of(chars[end++]);
    // In a line of two ideographs, a comma and two more, the second run starts at i = 3, so out[3]
    // takes (*r)[0]. A run the table lacks leaves its entries empty.
    if (const std::vector<std::string>* r = Find(run))
      for (size_t k = i; k < end; ++k) out[k] = (*r)[k - i];
    i = end;
  }
  return out;
}

}  // namespace pt
