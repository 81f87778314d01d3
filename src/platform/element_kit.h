#pragma once
// The studio's look (rice paper, ink, vermilion) and the plain elements every screen is
// made of, each in one call: a coloured rectangle, a text, an element that fills its
// parent. The scenes' building blocks and the game's own cards both use them.
#include <string>

#include "platform/element.h"
#include "platform/ui.h"

namespace pt::kit {

inline constexpr Color kPaper{0.953f, 0.918f, 0.827f, 1};
inline constexpr Color kPaperDeep{0.902f, 0.851f, 0.733f, 1};
inline constexpr Color kInk{0.118f, 0.102f, 0.086f, 1};
inline constexpr Color kInkSoft{0.361f, 0.318f, 0.271f, 1};
inline constexpr Color kVermilion{0.784f, 0.216f, 0.176f, 1};
inline constexpr Color kJade{0.247f, 0.455f, 0.388f, 1};
inline constexpr Color kIndigo{0.184f, 0.310f, 0.494f, 1};  // the muted blue of the how-to card, deepened
inline constexpr Color kShade{0.118f, 0.102f, 0.086f, 0.55f};
inline constexpr Color kClear{0, 0, 0, 0};

// A bare child of parent, of size at pos (anchored position from the parent's centre).
Element* Placed(Element* parent, const std::string& name, Vec2 pos, Vec2 size);
// An element that fills its parent, with a plain image of colour c.
Element* Fill(Element* parent, const std::string& name, Color c);
// A plain coloured rectangle at pos (anchored position from the parent's centre).
Element* Box(Element* parent, const std::string& name, Vec2 pos, Vec2 size, Color c);
// A text in a box of size at pos.
Label* Text(Element* parent, const std::string& name, const std::string& text, float fontSize, Vec2 pos, Vec2 size,
            Color c = kInk, FontFace face = FontFace::Ui);

}  // namespace pt::kit
