#pragma once
// The reading aid's table (assets/pinyin.tsv, made by tools/pinyin): the pinyin of every run
// of characters in the theme files, read whole so that a character with several readings
// has the one its words give it. A line is looked up run by run.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pt {

// A character the aid reads: a CJK ideograph. Punctuation, the title's middle dot and
// Latin letters split a line into runs and have no reading.
bool IsReadCharacter(char32_t c);

// The runs of ideographs in a UTF-8 line, in order.
std::vector<std::string> ReadRuns(std::string_view line);

class PinyinTable {
 public:
  // Reads "run<TAB>reading reading ..." lines; "#" starts a comment. A line whose reading
  // count differs from its run's character count is skipped and counted in badLines.
  static PinyinTable Parse(std::string_view text);

  // The readings of a run, one a character; empty when the table lacks it.
  const std::vector<std::string>* Find(const std::string& run) const;
  // One entry a code point of line: its reading, or empty for a character without one
  // (punctuation, or a run the table lacks).
  std::vector<std::string> Readings(std::string_view line) const;

  size_t size() const { return runs_.size(); }
  int badLines = 0;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> runs_;
};

}  // namespace pt
