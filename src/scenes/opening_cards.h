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
Element* MakeOpeningCard(Engine& engine, Element* parent, const std::string& name, OpeningCard card,
                         Language_ImageController* images, Language_TextController* texts,
                         float pictureWidth = kDesignWidth);

}  // namespace pt
