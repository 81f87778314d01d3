#pragma once
// Cutting a poem text into clauses, preview lines and parts of play.
#include <string>
#include <vector>

namespace pt {

// The 18 punctuation marks that get fixed tiles, in table order.
const std::vector<std::u16string>& PunctuationList();
bool IsPunctuation(char16_t c);

// Inserts the cut mark "|" after each clause mark "，；。！？" and moves a closing
// quote that followed such a mark in front of the cut.
std::u16string MarkClauses(const std::u16string& text);

// Display lines of the preview: clauses paired two by two; an unpaired last clause
// (normally the empty piece after the final cut) is dropped.
std::vector<std::u16string> PreviewLines(const std::u16string& text);

// The text of the first `solved` parts, each clause with the marks that close it: one
// clause a line, or with paired set two clauses a line (an odd last one on its own).
std::vector<std::u16string> SolvedLines(const std::u16string& text, const std::vector<std::u16string>& parts,
                                        int solved, bool paired);

// The pieces of the text as the board holds them in poemData. A text with "」" is cut
// at the clause marks keeping its punctuation; any other text at "，,；！？。" without
// it. The last piece is never played (totalPoemPart = size - 1). Empty pieces before
// the last one (two clause marks in a row) are dropped so that no empty part is played.
std::vector<std::u16string> CutParts(const std::u16string& text);

// The parts of play: the pieces of CutParts without those, before the last piece, that
// hold nothing but punctuation (their rows would be full and locked from the start).
std::vector<std::u16string> PlayableParts(std::vector<std::u16string> pieces);

}  // namespace pt
