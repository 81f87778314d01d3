#pragma once
// Building blocks for scene content: the studio's look (rice paper, ink, vermilion)
// and helpers that make common elements in one call.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace pt::kit {

inline constexpr Color kPaper{0.953f, 0.918f, 0.827f, 1};
inline constexpr Color kPaperDeep{0.902f, 0.851f, 0.733f, 1};
inline constexpr Color kInk{0.118f, 0.102f, 0.086f, 1};
inline constexpr Color kInkSoft{0.361f, 0.318f, 0.271f, 1};
inline constexpr Color kVermilion{0.784f, 0.216f, 0.176f, 1};
inline constexpr Color kJade{0.247f, 0.455f, 0.388f, 1};
inline constexpr Color kShade{0.118f, 0.102f, 0.086f, 0.55f};
inline constexpr Color kClear{0, 0, 0, 0};

// A root with a canvas, the size of the design canvas.
Element* CanvasRoot(Engine& engine, const std::string& name, int sortOrder = 0);
// An element that fills its parent, with a plain image of colour c.
Element* Fill(Element* parent, const std::string& name, Color c);
// A panel (fade group) that fills its parent; hidden when shown is false.
Panel* PanelFill(Element* parent, const std::string& name, Color background, bool shown);
// A plain coloured rectangle at pos (anchored position from the parent's centre).
Element* Box(Element* parent, const std::string& name, Vec2 pos, Vec2 size, Color c);
Label* Text(Element* parent, const std::string& name, const std::string& text, float fontSize, Vec2 pos, Vec2 size,
            Color c = kInk, FontFace face = FontFace::Ui);
// A button: a card with a label child; fn runs on press.
Button* MakeButton(Element* parent, const std::string& name, const std::string& text, Vec2 pos, Vec2 size,
                   std::function<void()> fn, Color card = kInk, Color textColor = kPaper, float fontSize = 52);
// A picture at its proportions, width w, centred at pos.
Image* PictureBox(Element* parent, const std::string& name, const Picture& p, Vec2 pos, float w);

}  // namespace pt::kit
