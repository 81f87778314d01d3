/*
 * Cuts a poem's text into clauses, lines and parts at its punctuation. MarkClauses sets "|" after
 * each clause mark; PreviewLines, SolvedLines and, for text with 」, CutParts split on it, so a "|"
 * in the text itself would cut there too. SolvedLines looks the parts up in the text again, so
 * they have to be exact pieces of it, in its order.
 */
#include "poems/poem_text.h"

#include <algorithm>

#include "text/utf.h"

namespace pt {

const std::vector<std::u16string>& PunctuationList() {
  static const std::vector<std::u16string> list = {
      u"：", u"，", u"。", u"‧", u"、", u"！", u"？", u"【", u"】",
      u"《", u"》", u"「", u"」", u"『", u"』", u"“", u"”", u"；"};
  return list;
}

bool IsPunctuation(char16_t c) {
  const auto& list = PunctuationList();
  return std::any_of(list.begin(), list.end(),
                     [c](const std::u16string& p) { return p.size() == 1 && p[0] == c; });
}

std::u16string MarkClauses(const std::u16string& text) {
  std::u16string s = text;
  for (const char16_t* mark : {u"，", u"；", u"。", u"！", u"？"}) {
    s = ReplaceAll(std::move(s), mark, std::u16string(mark) + u"|");
  }
  // Moves the break past a closing quote: "乙。|」" becomes "乙。」|". 」 is handled before 』, so a break
  // ahead of 」』 passes both.
  s = ReplaceAll(std::move(s), u"|」", u"」|");
  s = ReplaceAll(std::move(s), u"|』", u"』|");
  return s;
}

std::vector<std::u16string> PreviewLines(const std::u16string& text) {
  std::vector<std::u16string> clauses = Split(MarkClauses(text), u"|");
  std::vector<std::u16string> lines;
  // An unpaired last piece is dropped, such as the empty one after a final 。
  for (size_t i = 0; i + 1 < clauses.size(); i += 2) lines.push_back(clauses[i] + clauses[i + 1]);
  return lines;
}

std::vector<std::u16string> SolvedLines(const std::u16string& text, const std::vector<std::u16string>& parts,
                                        int solved, bool paired) {
  static const std::u16string closing = u"，,；！？。」』”》】";
  size_t end = 0;
  for (int i = 0; i < solved && static_cast<size_t>(i) < parts.size(); ++i) {
    // Searching from end keeps repeated parts in order: for "甲，乙。甲，丙。" with three solved, the
    // second 甲 is found at 4 and end stops at 6, after its comma.
    const size_t at = text.find(parts[static_cast<size_t>(i)], end);
    if (at == std::u16string::npos) break;
    end = at + parts[static_cast<size_t>(i)].size();
    while (end < text.size() && closing.find(text[end]) != std::u16string::npos) ++end;
  }
  std::vector<std::u16string> clauses = Split(MarkClauses(text.substr(0, end)), u"|");
  if (!clauses.empty() && clauses.back().empty()) clauses.pop_back();
  if (!paired) return clauses;
  std::vector<std::u16string> lines;
  for (size_t i = 0; i < clauses.size(); i += 2) lines.push_back(clauses[i] + (i + 1 < clauses.size() ? clauses[i + 1] : u""));
  return lines;
}

std::vector<std::u16string> CutParts(const std::u16string& text) {
  std::vector<std::u16string> pieces;
  // Text with 」 keeps the marks in its pieces; other text loses them.
  if (text.find(u'」') != std::u16string::npos) {
    pieces = Split(MarkClauses(text), u"|");
  } else {
    static const std::u16string marks = u"，,；！？。";
    pieces.emplace_back();
    for (char16_t c : text) {
      if (marks.find(c) != std::u16string::npos) {
        pieces.emplace_back();
      } else {
        pieces.back() += c;
      }
    }
  }
  std::vector<std::u16string> parts;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Empty pieces go, except in last place: "甲，乙。" gives 甲, 乙 and an empty part.
    if (pieces[i].empty() && i + 1 < pieces.size()) continue;
    parts.push_back(std::move(pieces[i]));
  }
  return parts;
}

std::vector<std::u16string> PlayableParts(std::vector<std::u16string> pieces) {
  std::vector<std::u16string> parts;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const bool playable = std::any_of(pieces[i].begin(), pieces[i].end(), [](char16_t c) { return !IsPunctuation(c); });
    // The last piece stays even when it is empty or all punctuation, so non-empty input gives at
    // least one part.
    if (!playable && i + 1 < pieces.size()) continue;
    parts.push_back(std::move(pieces[i]));
  }
  return parts;
}

}  // namespace pt
