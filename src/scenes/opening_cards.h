#pragma once
// The opening's cards: the title and the how-to card, which the menu's "How to play"
// shows again.
#include <span>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace pt {

class Language_ImageController;
class Language_TextController;

enum class OpeningCard { Title, HowTo };

// The card as a full-screen element named name under parent: its picture in both
// languages, pictureWidth wide, or, without the pictures, a caption that says what it is.
// Upright ("Upright", shown instead of "Picture") the title card takes the canvas's width
// and the how-to card's parts stand in a column HowToUprightHeight() tall, centred.
Element* MakeOpeningCard(Engine& engine, Element* parent, const std::string& name, OpeningCard card,
                         Language_ImageController* images, Language_TextController* texts,
                         float pictureWidth = kDesignWidth);
float HowToUprightHeight();

// The parts the upright how-to card is cut into, in the units of its picture drawn 1920 wide
// (y from the top edge), and the margin at a part's edges over which the paper's texture
// fades out: the margin holds no drawing in either language.
struct HowToPart {
  const char* name;
  Rect rect;
};
std::span<const HowToPart> HowToUprightParts();
inline constexpr float kHowToFeather = 24;

}  // namespace pt
