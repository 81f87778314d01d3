#include "core/controller.h"

#include <cctype>

#include "core/audio_controller.h"
#include "core/settings.h"
#include "poems/poem_library.h"
#include "menu/menu_controller.h"
#include "online/leaderboard.h"
#include "platform/engine.h"
#include "platform/state_report.h"

namespace pt {

Controller* Controller::instate = nullptr;

Lng FirstRunLanguage(const std::string& setting, const std::string& systemLanguage) {
  if (setting == "eng") return Lng::Eng;
  if (setting == "chs" || systemLanguage.empty() || systemLanguage == "C" || systemLanguage == "POSIX") return Lng::Chs;
  const std::string code = systemLanguage.substr(0, 2);
  const bool chinese = (code == "zh" || code == "ZH") && (systemLanguage.size() == 2 || !std::isalpha(static_cast<unsigned char>(systemLanguage[2])));
  return chinese ? Lng::Chs : Lng::Eng;
}

Controller::~Controller() {
  if (instate == this) instate = nullptr;
}

void Controller::Awake() {
  if (instate && instate != this) {
    // Re-entering the first scene: the controller that exists keeps its state.
    engine().Destroy(element());
    return;
  }
  instate = this;
  engine().MarkSurvivor(element());

  Prefs& prefs = *engine().services().prefs;
  if (prefs.HasKey("Music")) {
    isMusic = prefs.GetInt("Music") == 1;
  } else {
    isMusic = true;
    prefs.SetInt("Music", 1);
  }
  if (prefs.HasKey("Lng")) {
    lng = static_cast<Lng>(prefs.GetInt("Lng"));
  } else {
    lng = FirstRunLanguage(AppSettings::Current().firstLanguage, engine().services().systemLanguage);
    engine().Log("first run: language " + std::string(lng == Lng::Eng ? "English" : "Chinese") + " (system language \"" +
                 engine().services().systemLanguage + "\")");
    prefs.SetInt("Lng", static_cast<int>(lng));
  }
  LoadTextData();
}

void Controller::Start() {
  StartTask(LoadingData());
  if (!isMusic && AudioController::instate) AudioController::instate->StopMusic();
}

Task Controller::LoadingData() {
  JoinedLibrary joined{themeData, themeData_Eng, poemData, poemContentData};
  LibraryTables tables = SplitLibrary(joined);
  if (tables.themeName) themeName = std::move(tables.themeName);
  if (tables.themeName_Eng) themeName_Eng = std::move(tables.themeName_Eng);
  if (tables.poemName) poemName = std::move(tables.poemName);
  if (tables.poemContent) poemContent = std::move(tables.poemContent);
  if (MenuController::instate) MenuController::instate->LoadTheme();
  co_await NextFrame{};
}

void Controller::LoadTextData() {
  Resources& res = *engine().services().resources;
  JoinedLibrary lib = pt::LoadTextData([&res](const std::string& name) { return res.LoadText(name); },
                                       [this](const std::string& line) { engine().Log(line); });
  themeData = std::move(lib.themeData);
  themeData_Eng = std::move(lib.themeData_Eng);
  poemData = std::move(lib.poemData);
  poemContentData = std::move(lib.poemContentData);
}

void Controller::ToGame() {
  isgame = true;
  engine().LoadScene(player < 2 ? "Game" : "GameMultiPlay");
}

void Controller::ChooseGame(const GameChoice& g) {
  player = g.twoPlayers() ? 2 : 1;
  theme = g.theme;
  level = g.level;
  player1_PoemNo = g.poem;
  isMultiTheme = g.twoPlayers() && g.multiTheme;
  if (isMultiTheme) player2_PoemNo = g.poem2;
}

void Controller::Tomenu() { engine().LoadScene("Menu"); }

void Controller::SetMusic() {
  isMusic = !isMusic;
  Prefs& prefs = *engine().services().prefs;
  if (isMusic) {
    prefs.SetInt("Music", 1);
    if (AudioController::instate) AudioController::instate->PlayMusic();
  } else {
    prefs.SetInt("Music", 0);
    if (AudioController::instate) AudioController::instate->StopMusic();
  }
}

void Controller::SaveRecord(const std::string& poem, const Record& r) { StartTask(SavingRecord(poem, r)); }

Task Controller::SavingRecord(std::string poem, Record r) {
  if (r.id >= 0) engine().Log("upload: id " + std::to_string(r.id));
  HttpClient* http = engine().services().http;
  if (!http) co_return;
  HttpRequest request = http->Post(ServiceUrl(kRecordUploadPath), RecordUpload(poem, r));
  while (!request.done()) co_await NextFrame{};
  engine().Log("upload reply: " + (request.ok() ? request.text() : "error: " + request.error()));
  co_await NextFrame{};
}

void Controller::ReportState(StateReport& report) const {
  report.Section("Controller")
      .Add("lng", lng == Lng::Eng ? "Eng" : "Chs")
      .Add("player", player)
      .Add("theme", theme)
      .Add("level", level)
      .Add("player1_PoemNo", player1_PoemNo)
      .Add("player2_PoemNo", player2_PoemNo)
      .Add("isMultiTheme", isMultiTheme)
      .Add("isgame", isgame)
      .Add("isMusic", isMusic)
      .Add("libraryLoaded", poemName.has_value() && poemContent.has_value());
}

void Controller::SetLng() { engine().services().prefs->SetInt("Lng", static_cast<int>(lng)); }

}  // namespace pt
