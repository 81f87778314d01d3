#pragma once
// The texts of a game's time and score, shared by the game's clock and result panel and
// the menu's leaderboard rows.
#include <string>

namespace pt {

// Two-player clock: "mm:ss" from whole seconds cut toward zero ("00:00", "09:59", "100:00").
std::string ClockText(float seconds);
// Result panel time: "mm : ss" from whole seconds ("00 : 59", "10 : 15").
std::string ResultTimeText(int secs);
// Correct percentage of a board, computed in single precision and truncated; a board
// without parts scores 100.
int CorrectPercent(int totalPoemPart, int wrong);

}  // namespace pt
