#pragma once
// The player-name filter shared by the game's share panel and the leaderboard service.
#include <string_view>

namespace pt {

// The game's design fixes the name WordInVaild, spelling included.
// True when the name s (UTF-8) must be refused: it contains a forbidden word or symbol
// (the Latin ones compared after lower-casing), "|" (it would split a leaderboard reply
// record) or a control character; when it turns the text around or breaks its line (bidi
// embeddings, overrides and isolates, line and paragraph separators); or when nothing of it
// would show (empty, spaces, zero-width and joining characters, fillers, marks alone).
bool WordInVaild(std::string_view s);

}  // namespace pt
