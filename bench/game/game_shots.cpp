// Renders the game screens to PNG files for review:
//   pt_game_shots OUTDIR
// One-player screens from the waiting panel to the result, in Chinese; two-player screens
// from the introduction to the result, in English.
#include <cstdio>
#include <string>

#include "game/items.h"
#include "game_screen.h"

using namespace pt;
using namespace pt::bench;

namespace {

bool Shot(GameScreen& s, const std::string& dir, const std::string& name) {
  std::string error;
  const std::string path = dir + "/" + name + ".png";
  if (!s.Save(path, error)) {
    std::fprintf(stderr, "pt_game_shots: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

void SolveBoard(HeadlessApp& app, PlayerBoard& b) {
  for (int guard = 0; guard < 400 && !b.isComplete; ++guard) {
    if (!PlaceOne(app, b)) app.Step();
    app.RunFor(0.3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pt_game_shots OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  {
    GameScreen s;
    s.Boot({"Game", 0, 1, kLevelHard});
    ok &= Shot(s, dir, "game_wait");
    s.StartPlay();
    ok &= Shot(s, dir, "game_play");
    // A full row with two characters exchanged, and a selected slot.
    HeadlessApp& app = s.app();
    PlayerBoard& b = s.game().player1_;
    // The right tile of each blank, by its index in the part.
    std::vector<ItemSlotController*> blanks;
    std::vector<itemController*> right;
    for (size_t i = 0; i < b.CheckList.size(); ++i) {
      if (b.CheckList[i]->isLock) continue;
      for (ItemSlotController* sel : b.SelectList)
        if (sel->Tile() && sel->Tile()->textNO == static_cast<int>(i)) {
          blanks.push_back(b.CheckList[i]);
          right.push_back(sel->Tile());
        }
    }
    if (right.size() >= 2) std::swap(right[0], right[1]);
    for (size_t i = 0; i < blanks.size() && i < right.size(); ++i) app.Drag(right[i]->element(), blanks[i]->element());
    app.RunFor(0.4);
    for (ItemSlotController* sel : b.SelectList)
      if (sel->Tile()) {
        app.Tap(sel->element());
        break;
      }
    ok &= Shot(s, dir, "game_wrong_and_selected");
    app.Tap(s.game().menuBtn);
    app.RunFor(0.2);
    ok &= Shot(s, dir, "game_menu");
    app.Tap(s.game().menuObj->Find("Continue"));
    if (b.Slot1) s.game().OnSelect(b.Slot1.Get());  // deselect
    SolveBoard(app, b);
    app.RunFor(1.2);
    ok &= Shot(s, dir, "game_result");
  }
  {
    GameScreen s;
    s.Boot({"GameMultiPlay", 0, 0, kLevelNormal, true, 1}, Lng::Eng);
    ok &= Shot(s, dir, "multi_intro");
    s.StartPlay();
    HeadlessApp& app = s.app();
    for (int i = 0; i < 3; ++i) {
      PlaceOne(app, s.game().player1_);
      PlaceOne(app, s.game().player2_);
      app.RunFor(0.3);
    }
    ok &= Shot(s, dir, "multi_play");
    SolveBoard(app, s.game().player1_);
    app.RunFor(0.3);
    ok &= Shot(s, dir, "multi_one_done");
    SolveBoard(app, s.game().player2_);
    app.RunFor(1.2);
    ok &= Shot(s, dir, "multi_result");
  }
  return ok ? 0 : 1;
}
