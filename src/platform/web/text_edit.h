#pragma once
// How the game's field follows the browser's text box: the box's value may change
// anywhere (a phone's keyboard replaces words, an input method commits a phrase), while
// the field takes only backspaces and text at its end. An edit is the backspaces and the
// text that turn one value into the other.
#include <cstddef>
#include <string>

namespace pt::web {

struct TextEdit {
  size_t backspaces = 0;  // whole code points taken off the end
  std::string insert;     // then appended
  bool empty() const { return backspaces == 0 && insert.empty(); }
  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// The edit from `from` to `to`, keeping their longest common start (in whole code points).
TextEdit EditBetween(const std::string& from, const std::string& to);

}  // namespace pt::web
