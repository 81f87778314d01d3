/*
 * Checks a game asked for on the command line against the theme files, then starts it without the
 * menu. ValidateLaunch builds its own library tables from the resources it is given and turns an
 * index beyond them into a message and a usage code. ApplyLaunch puts a director on a root
 * element; the director looks at each update until the controller's tables exist, then writes the
 * choice and loads the game once. Both do nothing when no scene was requested.
 */
#include "app/launch.h"

#include <algorithm>

#include "app/autoplay.h"
#include "core/controller.h"
#include "poems/poem_library.h"
#include "text/utf.h"

namespace pt::app {

namespace {

int Fail(std::string& error, std::string message) {
  error = std::move(message);
  return kLaunchBadUsage;
}

// Waits for the controller's tables, writes the choices and loads the game.
class LaunchDirector : public ComponentOf<LaunchDirector> {
 public:
  LaunchChoice choice;
  void Update() override {
    // With autoplay the element stays and is updated further, so without this flag the game would
    // be chosen and loaded again.
    if (done_) return;
    Controller* c = Controller::instate;
    if (!c || !c->poemName || !c->poemContent) return;
    done_ = true;
    c->ChooseGame(choice);
    engine().Log("launch: scene=" + choice.scene + " theme=" + std::to_string(choice.theme) +
                 " poem=" + std::to_string(choice.poem) + (c->isMultiTheme ? " poem2=" + std::to_string(choice.poem2) : "") +
                 " level=" + std::to_string(choice.level));
    c->ToGame();
    if (choice.autoplay)
      element()->AddComponent<Autoplayer>();
    else
      engine().Destroy(element());
  }

 private:
  bool done_ = false;
};

}  // namespace

int ValidateLaunch(const LaunchChoice& choice, Resources& resources, std::string& error) {
  if (!choice.requested()) return 0;
  JoinedLibrary joined = LoadTextData([&](const std::string& n) { return resources.LoadText(n); },
                                      [](const std::string&) {});
  LibraryTables tables = SplitLibrary(joined);
  // A theme file that is missing ends the library; the themes before it count.
  size_t themes = 0;
  // Counts up to the first empty name: for "A", "B", "", "D" themes ends at 2, and theme 3 is
  // refused although it has a name.
  if (tables.poemName && tables.poemContent)
    while (themes < std::min(tables.poemName->size(), tables.poemContent->size()) && !(*tables.poemName)[themes].empty())
      ++themes;
  if (static_cast<size_t>(choice.theme) >= themes)
    return Fail(error, "--theme " + std::to_string(choice.theme) + ": the library has " + std::to_string(themes) +
                           " theme(s), 0 to " + std::to_string(static_cast<int>(themes) - 1));
  const size_t t = static_cast<size_t>(choice.theme);
  // The smaller count wins, so an accepted index has both a title and a content.
  const size_t poems = std::min(PoemTitles((*tables.poemName)[t]).size(), Split((*tables.poemContent)[t], "|").size());
  for (const auto& [flag, value] : {std::pair{"--poem", choice.poem}, std::pair{"--poem2", choice.poem2}}) {
    // -1 means the option was not given, as --poem2 in a one-player game.
    if (value < 0) continue;
    if (static_cast<size_t>(value) >= poems)
      return Fail(error, std::string(flag) + " " + std::to_string(value) + ": theme " + std::to_string(choice.theme) +
                             " has " + std::to_string(poems) + " poem(s), 0 to " + std::to_string(static_cast<int>(poems) - 1));
  }
  return 0;
}

void ApplyLaunch(Engine& engine, const LaunchChoice& choice) {
  if (!choice.requested()) return;
  Element* root = engine.CreateRoot("Launch");
  engine.MarkSurvivor(root);
  root->AddComponent<LaunchDirector>()->choice = choice;
}

}  // namespace pt::app
