#pragma once
// Hints: which move a hint makes, and the words that report hints.
#include <string>

#include "game/right_move.h"

namespace pt {

// Whether making move m leaves every answer slot of the board holding its character.
bool FinishesPart(const PlayerBoard& b, const RightMove& m);

// "+10 s" as a hint's penalty is added.
std::string HintPenaltyText(float seconds, bool english);
// The hints used and the seconds they added, for the result card.
std::string HintsUsedText(int hints, float seconds, bool english);

}  // namespace pt
