#pragma once
// The opening's cards: the title and the how-to card, which the menu's "How to play"
// shows again.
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

}  // namespace pt
