#pragma once
// The player-name filter shared by the game's share panel and the leaderboard service.
#include <string_view>

namespace pt {

// True when the name s (UTF-8) must be refused: it contains a forbidden word or symbol
// (the Latin ones compared after lower-casing), "|" (it would split a leaderboard reply
// record) or a control character.
bool WordInVaild(std::string_view s);

}  // namespace pt
