// The menu scene. Until the menu's screens are built it is a plain screen that says so.
#include "scenes/scenes.h"
#include "scenes/ui_kit.h"

namespace pt {

void BuildMenuScene(Engine& engine) {
  Element* root = kit::CanvasRoot(engine, "MenuCanvas");
  kit::Fill(root, "Paper", kit::kPaper);
  kit::Text(root, "Title", "詩句拼圖", 160, {0, 200}, {1400, 240}, kit::kInk, FontFace::Poem);
  kit::Text(root, "Notice", "選單製作中，敬請期待", 64, {0, -40}, {1400, 100}, kit::kInkSoft, FontFace::Poem);
  kit::Text(root, "NoticeEng", "The menu is being built", 56, {0, -150}, {1400, 90}, kit::kInkSoft);
  kit::Box(root, "Seal", {560, 200}, {110, 110}, kit::kVermilion);
}

}  // namespace pt
