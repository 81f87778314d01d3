#pragma once
// The one long-lived controller: settings, the player's choices, the poem library and
// the switches between the menu and the game scenes. It survives every scene change.
#include <optional>
#include <string>
#include <vector>

#include "core/game_choice.h"
#include "platform/element.h"
#include "poems/record.h"

namespace pt {

enum class Lng : int { Chs = 0, Eng = 1 };

// The language of a first run, from the first_language setting and the system's language
// ("zh-Hant-TW", "en_US.UTF-8"): Chinese for a Chinese locale and when the system names none.
Lng FirstRunLanguage(const std::string& setting, const std::string& systemLanguage);

class Controller : public ComponentOf<Controller> {
 public:
  static Controller* instate;  // the spelling is deliberate: the game binds to this name

  Lng lng = Lng::Chs;  // the initial language until "Lng" is stored
  int player = 0;
  int theme = 0;
  int level = 0;
  int player1_PoemNo = 0;
  int player2_PoemNo = 0;
  bool isMultiTheme = false;
  bool isgame = false;  // the spelling is deliberate: the game binds to this name

 private:
  std::string themeData;
  std::string themeData_Eng;
  std::string poemData;
  std::string poemContentData;

 public:
  // Unset until the controller's first frame.
  std::optional<std::vector<std::string>> poemName;
  std::optional<std::vector<std::string>> themeName;
  std::optional<std::vector<std::string>> themeName_Eng;
  std::optional<std::vector<std::string>> poemContent;
  bool isMusic = false;

  ~Controller() override;
  void Awake() override;
  void Start() override;

  void ReportState(StateReport& report) const override;

  void ToGame();
  // Writes a whole game's choices at once, as the menu leaves them one by one: for starts
  // that skip the menu (the command line, tests, benchmarks).
  void ChooseGame(const GameChoice& g);
  void Tomenu();  // the spelling is deliberate: the game binds to this name
  void SetMusic();
  void SetLng();
  // Starts the upload of r for the poem titled poem as a task of this controller, so it
  // goes on after the game scene is gone; returns at once.
  void SaveRecord(const std::string& poem, const Record& r);

  // Joined strings as loaded; for tools and tests.
  const std::string& joinedThemeData() const { return themeData; }
  const std::string& joinedPoemData() const { return poemData; }

 private:
  Task LoadingData();
  Task SavingRecord(std::string poem, Record r);
  void LoadTextData();
};

}  // namespace pt
