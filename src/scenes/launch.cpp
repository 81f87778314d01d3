/*
 * Turns command-line options into a game that starts directly with a chosen scene, theme, poem and
 * level. The three steps share one LaunchChoice: ParseLaunchArgs fills it, ValidateLaunch checks
 * it against the poem library, and ApplyLaunch hands it to a LaunchDirector component. They need
 * that order, because the later steps rely on the ranges checked earlier. The director waits for
 * the controller's tables, copies the choice into the controller and calls ToGame. With autoplay
 * on, its element then hosts an Autoplayer, which solves the board through pointer events.
 */
#include "scenes/launch.h"

#include <algorithm>
#include <charconv>

#include "core/controller.h"
#include "core/poem_library.h"
#include "game/game_controller.h"
#include "game/items.h"
#include "platform/utf.h"

namespace pt {

namespace {

// Accepts the text only if from_chars consumes all of it: "12" gives 12, while "12a", "-1", an
// empty string and a number too big for int are refused. On failure out keeps its old value.
// Negatives must stay out because a LaunchChoice index below 0 counts as not given.
bool ParseIndex(const std::string& text, int& out) {
  if (text.empty()) return false;
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0) return false;
  out = v;
  return true;
}

// Stores the message and returns the usage code, so a caller can report and leave in one return
// statement.
int Fail(std::string& error, std::string message) {
  error = std::move(message);
  return kLaunchBadUsage;
}

// Walks every root depth first, parent before children, and collects each element with this name.
// The result can hold several elements, which is how both Ready buttons get pressed.
std::vector<Element*> FindAll(Engine& engine, const std::string& name) {
  std::vector<Element*> out;
  auto walk = [&](auto&& self, Element* e) -> void {
    if (e->name() == name) out.push_back(e);
    for (auto& ch : e->children()) self(self, ch.get());
  };
  for (auto& r : engine.roots()) walk(walk, r.get());
  return out;
}

// Plays the game as a person would, through queued pointer events: presses start (or both
// Ready buttons), then drags the right tile onto each unsolved answer slot.
class Autoplayer : public ComponentOf<Autoplayer> {
 public:
  void Start() override { StartTask(Play()); }

 private:
  struct Move {
    Element* from = nullptr;
    Element* to = nullptr;
  };

  // A missing tile or text object gives an empty string, which can't equal the one-character
  // answer NextMove looks for.
  static std::u16string TextOf(const itemController* t) {
    return t && t->TxtObj ? ToU16(t->TxtObj->text) : std::u16string();
  }

  // Picks one drag for the first slot that is neither locked nor already right and whose character
  // can be found. Tiles in SelectList come first, then unlocked tiles in later answer slots. With
  // answer AB, slots holding B and A and no A in SelectList, slot 0 wants A and gets the tile from
  // slot 1. An empty Move means there is nothing to drag.
  static Move NextMove(const PlayerBoard& b) {
    for (size_t i = 0; i < b.CheckList.size() && i < b.myAns.size(); ++i) {
      ItemSlotController* slot = b.CheckList[i];
      const std::u16string want(1, b.myAns[i]);
      if (slot->isLock || TextOf(slot->Tile()) == want) continue;
      for (ItemSlotController* s : b.SelectList)
        if (itemController* t = s->Tile(); t && TextOf(t) == want) return {t->element(), slot->element()};
      for (size_t j = i + 1; j < b.CheckList.size(); ++j)
        if (itemController* t = b.CheckList[j]->Tile(); t && !t->isLock && TextOf(t) == want)
          return {t->element(), slot->element()};
    }
    return {};
  }

  Task Play() {
    Engine& eng = engine();
    co_await WaitUntil{[] {
      GameController* g = GameController::instate;
      return g && (g->nowState == GameState::Wait || g->nowState == GameState::Intro);
    }};
    co_await WaitSeconds{1.0};  // let the panel fade in
    // WorldRect is read below for the tap positions, so the layout is brought up to date first.
    eng.UpdateLayout();
    const char* startName = GameController::instate->nowState == GameState::Intro ? "ReadyBtn" : "StartBtn";
    for (Element* b : FindAll(eng, startName)) {
      const Vec2 p = b->WorldRect().Center();
      eng.Log("autoplay: tap " + b->name());
      eng.PointerDown(1, p);
      // Press and release fall in different frames, as they would with a real tap.
      co_await NextFrame{};
      eng.PointerUp(1, p);
      co_await NextFrame{};
    }
    while (true) {
      // Fetched again on each pass because the loop waits between passes; a null controller ends
      // the task.
      GameController* g = GameController::instate;
      if (!g) co_return;
      if (g->nowState == GameState::Result) {
        eng.Log("autoplay: result reached");
        co_return;
      }
      if (g->nowState != GameState::Start) {
        co_await NextFrame{};
        continue;
      }
      bool moved = false;
      PlayerBoard* boards[2] = {&g->player1_, &g->player2_};
      // The second board is looked at only with two players, and only once the first is complete
      // or offers no move, since each pass stops after one drag.
      for (int i = 0; i < (g->nowPlayer >= 2 ? 2 : 1); ++i) {
        if (boards[i]->isComplete) continue;
        eng.UpdateLayout();
        const Move m = NextMove(*boards[i]);
        if (!m.from) continue;
        const Vec2 from = m.from->WorldRect().Center();
        const Vec2 to = m.to->WorldRect().Center();
        // Each board drags with its own pointer id, 1 or 2.
        const int id = i + 1;
        eng.PointerDown(id, from);
        co_await NextFrame{};
        Vec2 last = from;
        // Moves in quarters, one per frame: from x 0 to 100 the positions are 25, 50, 75 and 100.
        // Positions are passed unscaled, while each delta of 25 is multiplied by canvasScale.
        for (int step = 1; step <= 4; ++step) {
          const Vec2 at = from + (to - from) * (static_cast<float>(step) / 4);
          eng.PointerMove(id, at, (at - last) * eng.canvasScale());
          last = at;
          co_await NextFrame{};
        }
        eng.PointerUp(id, to);
        co_await NextFrame{};
        moved = true;
        break;  // the rows may have changed: look again
      }
      if (moved)
        co_await WaitSeconds{kDropCheckDelay + 0.1};  // after the drop's check
      else
        co_await NextFrame{};
    }
  }
};

// Waits for the controller's tables, writes the choices and loads the game.
class LaunchDirector : public ComponentOf<LaunchDirector> {
 public:
  LaunchChoice choice;
  // Polls each frame until the controller and both poem tables exist, then acts once.
  void Update() override {
    if (done_) return;
    Controller* c = Controller::instate;
    if (!c || !c->poemName || !c->poemContent) return;
    done_ = true;
    const bool multi = choice.scene == "GameMultiPlay";
    c->player = multi ? 2 : 1;
    c->theme = choice.theme;
    c->level = choice.level;
    c->player1_PoemNo = choice.poem;
    c->isMultiTheme = multi && choice.multiTheme;
    // Written only for a multi-theme game; otherwise the controller's second poem number is left
    // alone.
    if (c->isMultiTheme) c->player2_PoemNo = choice.poem2;
    engine().Log("launch: scene=" + choice.scene + " theme=" + std::to_string(choice.theme) +
                 " poem=" + std::to_string(choice.poem) + (c->isMultiTheme ? " poem2=" + std::to_string(choice.poem2) : "") +
                 " level=" + std::to_string(choice.level));
    c->ToGame();
    // The Autoplayer needs this element to live on in the game; without autoplay the element has
    // no further use.
    if (choice.autoplay)
      element()->AddComponent<Autoplayer>();
    else
      engine().Destroy(element());
  }

 private:
  bool done_ = false;
};

}  // namespace

// Takes the launch options out of args and leaves the others in their order. args is replaced only
// on success, but choice may be partly filled when an error is returned.
int ParseLaunchArgs(std::vector<std::string>& args, LaunchChoice& choice, std::string& error) {
  std::vector<std::string> rest;
  bool sawOther = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    // Accepts both "--theme=3" and "--theme 3". The second form advances i, so the loop doesn't
    // read the value as an option.
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    if (name == "--scene") {
      if (!takeValue()) return Fail(error, "--scene needs a value: Game or GameMultiPlay");
      if (value != "Game" && value != "GameMultiPlay")
        return Fail(error, "--scene " + value + ": expected Game or GameMultiPlay");
      choice.scene = value;
      choice.requested = true;
    } else if (name == "--theme" || name == "--poem" || name == "--poem2" || name == "--level") {
      if (!takeValue()) return Fail(error, name + " needs a value");
      int v = 0;
      if (!ParseIndex(value, v)) return Fail(error, name + " " + value + ": expected a whole number from 0");
      if (name == "--theme") choice.theme = v;
      if (name == "--poem") choice.poem = v;
      if (name == "--poem2") choice.poem2 = v;
      if (name == "--level") {
        if (v > 2) return Fail(error, "--level " + value + ": expected 0 (Easy), 1 (Normal) or 2 (Hard)");
        choice.level = v;
      }
      sawOther = true;
    } else if (name == "--multi-theme" && !hasValue) {
      choice.multiTheme = true;
      sawOther = true;
    } else if (name == "--autoplay" && !hasValue) {
      choice.autoplay = true;
      sawOther = true;
    } else {
      // Pushes the original argument, so an unknown "--name=value" is kept whole. A "--autoplay"
      // or "--multi-theme" with a value also lands here.
      rest.push_back(args[i]);
    }
  }
  if (!choice.requested) {
    if (sawOther) return Fail(error, "--theme, --poem, --poem2, --multi-theme, --level and --autoplay need --scene");
    args = std::move(rest);
    return 0;
  }
  if (choice.theme < 0) return Fail(error, "--scene needs --theme");
  if (choice.poem < 0) return Fail(error, "--scene needs --poem");
  if (choice.level < 0) return Fail(error, "--scene needs --level");
  if (choice.theme >= kThemeCount)
    return Fail(error, "--theme " + std::to_string(choice.theme) + ": expected 0 to " + std::to_string(kThemeCount - 1));
  if (choice.scene == "Game" && (choice.multiTheme || choice.poem2 >= 0))
    return Fail(error, "--multi-theme and --poem2 belong to --scene GameMultiPlay");
  // Both or neither: the flag without a second poem, or the poem without the flag, is an error.
  if (choice.multiTheme != (choice.poem2 >= 0)) return Fail(error, "--multi-theme and --poem2 go together");
  args = std::move(rest);
  return 0;
}

// Checks the indexes against the library as loaded, which may hold fewer themes than kThemeCount
// allows.
int ValidateLaunch(const LaunchChoice& choice, Resources& resources, std::string& error) {
  if (!choice.requested) return 0;
  JoinedLibrary joined = LoadTextData([&](const std::string& n) { return resources.LoadText(n); },
                                      [](const std::string&) {});
  LibraryTables tables = SplitLibrary(joined);
  // A theme file that is missing ends the library; the themes before it count.
  size_t themes = 0;
  if (tables.poemName && tables.poemContent)
    while (themes < std::min(tables.poemName->size(), tables.poemContent->size()) && !(*tables.poemName)[themes].empty())
      ++themes;
  if (static_cast<size_t>(choice.theme) >= themes)
    return Fail(error, "--theme " + std::to_string(choice.theme) + ": the library has " + std::to_string(themes) +
                           " theme(s), 0 to " + std::to_string(static_cast<int>(themes) - 1));
  const size_t t = static_cast<size_t>(choice.theme);
  // A poem counts only if it has both a title and a content entry: 10 titles with 8 contents allow
  // 0 to 7.
  const size_t poems = std::min(PoemTitles((*tables.poemName)[t]).size(), Split((*tables.poemContent)[t], "|").size());
  for (const auto& [flag, value] : {std::pair{"--poem", choice.poem}, std::pair{"--poem2", choice.poem2}}) {
    // Skips a poem2 that wasn't given; cast to size_t, its negative value would look far out of
    // range.
    if (value < 0) continue;
    if (static_cast<size_t>(value) >= poems)
      return Fail(error, std::string(flag) + " " + std::to_string(value) + ": theme " + std::to_string(choice.theme) +
                             " has " + std::to_string(poems) + " poem(s), 0 to " + std::to_string(static_cast<int>(poems) - 1));
  }
  return 0;
}

void ApplyLaunch(Engine& engine, const LaunchChoice& choice) {
  if (!choice.requested) return;
  Element* root = engine.CreateRoot("Launch");
  // The root has to outlast the change made by ToGame, since the Autoplayer is added to it
  // afterwards.
  engine.MarkSurvivor(root);
  root->AddComponent<LaunchDirector>()->choice = choice;
}

const char* LaunchHelp() {
  // The level numbers repeat the check in ParseLaunchArgs, so change both together.
  return "Start straight into a game:\n"
         "  --scene Game --theme T --poem P --level L\n"
         "  --scene GameMultiPlay --theme T --poem P [--multi-theme --poem2 Q] --level L\n"
         "      T, P, Q: 0-based theme and poem indexes; L: 0 Easy, 1 Normal, 2 Hard\n"
         "  --autoplay   solve the poem by pointer events (for end-to-end runs)\n";
}

}  // namespace pt
