/*
 * Runs the menu as a set of states. The buttons' handlers set nowState and note the choices;
 * UIController sees that nowState differs from oldState and schedules ChangeCanvas, which fades
 * the state's panel in and the others out. The poem list is the exception: LoadingPoem builds its
 * rows over several frames and shows the panel itself at the end. The game's choices are copied to
 * Controller::instate, from which Start takes them back when the menu is shown again after a game.
 */
#include "menu/menu_controller.h"

#include <algorithm>

#include "core/audio_controller.h"
#include "poems/poem_library.h"
#include "core/settings.h"
#include "game/poem_card.h"
#include "menu/my_records.h"
#include "opening/language.h"
#include "platform/engine.h"
#include "platform/fade.h"
#include "platform/state_report.h"

namespace pt {

MenuController* MenuController::instate = nullptr;

namespace {
// The state each panel of myCanvs belongs to, by panel index.
constexpr std::array<MenuState, 9> kPanelState{MenuState::Wait,         MenuState::Player, MenuState::Theme,
                                               MenuState::poem,         MenuState::Level,  MenuState::MultiTheme,
                                               MenuState::RatingSelect, MenuState::Rating, MenuState::Setting};
// Has to match the place of MenuState::poem in the table above, and myCanvs has to keep the
// table's order. Loading has no panel, so in that state all panels fade out.
constexpr size_t kPoemPanel = 3;
}  // namespace

const char* MenuStateName(MenuState s) {
  switch (s) {
    case MenuState::Wait: return "Wait";
    case MenuState::Player: return "Player";
    case MenuState::MultiTheme: return "MultiTheme";
    case MenuState::Theme: return "Theme";
    case MenuState::poem: return "poem";
    case MenuState::Level: return "Level";
    case MenuState::Loading: return "Loading";
    case MenuState::RatingSelect: return "RatingSelect";
    case MenuState::Rating: return "Rating";
    case MenuState::Setting: return "Setting";
  }
  return "?";
}

MenuController::~MenuController() {
  // Cleared only when it is still this menu: if another one has taken the pointer in its Awake,
  // that pointer must stay.
  if (instate == this) instate = nullptr;
}

void MenuController::Awake() {
  instate = this;
  // Invoke finds its calls by these names, so they have to match the strings passed to it in
  // UIController and OnLevel.
  RegisterCall("ChangeCanvas", [this] { ChangeCanvas(); });
  RegisterCall("GotoGame", [this] { GotoGame(); });
}

void MenuController::Localise() {
  const int i = static_cast<int>(lng);
  ApplyLanguage(i);
}

void MenuController::Start() {
  Controller* c = Controller::instate;
  // The language is taken over before Localise and ShowProgress, because both build their texts
  // from lng.
  if (c) lng = c->lng;
  Localise();
  ShowProgress();
  if (c && c->isgame) {
    // Shown again after a game: back at the theme list with the previous choices.
    player = c->player;
    theme = c->theme;
    isMultiTheme = c->isMultiTheme;
    nowState = MenuState::Theme;
    // Runs after theme and lng are restored, as the button labels follow the language.
    LoadTheme();
    ToTop(themeParent);
    if (c->returnToLevel) {
      // Left from the game's waiting card: back at the level choice, the poems as chosen
      // (Back from it shows the last chooser's poem list again).
      c->returnToLevel = false;
      nowPlayerSelect = player >= 2 && isMultiTheme ? 1 : 0;
      nowState = MenuState::Level;
    }
  }
  // Called directly, so the first panel appears without the delay that UIController puts before a
  // change.
  ChangeCanvas();
}

// Only y is reset, which scrolls the list to its start and leaves x and z alone.
void MenuController::ToTop(Element* container) {
  if (!container) return;
  const Vec3 p = container->localPosition();
  container->SetLocalPosition({p.x, 0, p.z});
}

void MenuController::ReportState(StateReport& report) const {
  report.Section("MenuController")
      .Add("nowState", MenuStateName(nowState))
      .Add("oldState", MenuStateName(oldState))
      .Add("backState", MenuStateName(backState))
      .Add("lng", lng == Lng::Eng ? "Eng" : "Chs")
      .Add("player", player)
      .Add("theme", theme)
      .Add("nowPlayerSelect", nowPlayerSelect)
      .Add("isMultiTheme", isMultiTheme)
      .Add("isMenu", isMenu)
      .Add("isloading", isloading)
      .Add("isback", isback)
      .Add("isRechoosing", isRechoosing)
      .Add("isQuitAsk", QuitAskOpen())
      .Add("isHowTo", HowToOpen())
      .Add("isRatingPick", isRatingPick)
      .Add("ratingTheme", ratingTheme)
      .Add("ratingPoemNo", ratingPoemNo)
      .Add("ratingFailed", ratingFailed)
      .Add("ratingBackState", MenuStateName(ratingBackState))
      .Add("themeButtons", static_cast<int>(themeNameTextList.size()))
      .Add("poemButtons", poemParent ? static_cast<int>(poemParent->childCount()) : 0);
}

// ---------------------------------------------------------------- per-frame pass

void MenuController::UIController() {
  Controller* c = Controller::instate;
  // OnChangeLanguage changes only the controller's language, and the menu follows here. The theme
  // buttons are relabelled at once in the Setting state; on a way into the theme list, LoadTheme
  // below does it.
  if (c && c->lng != lng) {
    lng = c->lng;
    Localise();
    if (nowState == MenuState::Setting) RenewThemeBtnText();
    ShowProgress();
  }
  if (MusicStatetog && c) MusicStatetog->SetIsOn(c->isMusic);
  if (MenuAnim) MenuAnim->SetBool("Open", isMenu);
  if (backBtn) backBtn->SetShown(nowState != MenuState::Wait && !isloading);
  if (menuBtn) menuBtn->SetShown(!isloading);
  if (lanBtn) lanBtn->SetShown(nowState == MenuState::Wait);
  if (ratingbtn) ratingbtn->SetShown(!isMultiTheme);
  // Index into the text pairs: 0 is Chinese, 1 is English.
  const size_t l = lng == Lng::Eng ? 1 : 0;
  ShowRatingHead();
  if (rechooseTxt) {
    rechooseTxt->text = rechooseText[l];
    rechooseTxt->element()->SetShown(isRechoosing && (nowState == MenuState::Theme || nowState == MenuState::poem));
  }
  if (nowState == MenuState::Theme || nowState == MenuState::poem) {
    if (playerPoemTitleTxt)
      playerPoemTitleTxt->text = player < 2 ? std::string() : pName[l] + (nowPlayerSelect != 0 ? pNoTwo[l] : pNoOne[l]);
    if (nowState == MenuState::poem && poemTitleTxt) {
      // The menu's own name tables are filled by the first LoadTheme; until then the controller's
      // serve. A theme outside the table gives an empty title.
      const auto& names = lng == Lng::Eng ? themeName_Eng : themeName;
      const auto& fallback = lng == Lng::Eng ? (c ? c->themeName_Eng : std::nullopt) : (c ? c->themeName : std::nullopt);
      const auto& table = names ? names : fallback;
      poemTitleTxt->text = table && theme >= 0 && theme < static_cast<int>(table->size()) ? (*table)[theme] : "";
    }
  }
  if (LoadingObj) LoadingObj->SetShown(isloading);
  // Everything below runs once for each change of state, not on each pass.
  if (nowState == oldState) return;
  // Every way into the theme list finds its buttons in the current language, the
  // two-player one included (LoadTheme builds them once and relabels them after).
  if (nowState == MenuState::Theme) LoadTheme();
  // Going back waits a shorter time than going on. isback stays set until ChangeCanvas runs, so it
  // also blocks a second Back in between.
  Invoke("ChangeCanvas", isback ? 0.2 : 0.45);
  // Has to come before oldState is overwritten. Since it runs only on a change, pressing the
  // settings button again while in Setting does not make Setting its own way back.
  if (nowState == MenuState::Setting) backState = oldState;
  oldState = nowState;
}

// ---------------------------------------------------------------- panels

void MenuController::FadeIn(Panel* panel) {
  if (panel) StartFadeIn(*panel);
}

void MenuController::FadeOut(Panel* panel) {
  if (panel) StartFadeOut(*panel);
}

void MenuController::ChangeCanvas() {
  // The poem panel is not faded in here, since its rows do not exist yet: LoadPoem builds them and
  // shows the panel when done. Other panels are faded out only if they are showing.
  for (size_t i = 0; i < myCanvs.size(); ++i) {
    Panel* p = myCanvs[i];
    if (i == kPoemPanel && nowState == MenuState::poem) {
      isloading = true;
      LoadPoem();
    } else if (nowState == kPanelState[i]) {
      FadeIn(p);
    } else if (IsShowing(p)) {
      FadeOut(p);
    }
  }
  if (nowState == MenuState::Loading) isloading = true;
  // The change is done, so OnBack takes presses again.
  isback = false;
}

// ---------------------------------------------------------------- Back, menu, settings

void MenuController::OnBackKey() {
  // One press closes one thing, tried in this order: poem card, quit question, how-to panel,
  // records, side menu, and last the state itself. With the card open over the poem list, the
  // first press closes the card and only the next one leaves the list.
  if (poemCard && poemCard->IsOpen()) {
    poemCard->Close();
    return;
  }
  if (QuitAskOpen()) {
    OnQuitAnswer(false);
    return;
  }
  if (HowToOpen()) {
    CloseHowTo();
    return;
  }
  if (myRecords && myRecords->IsOpen()) {
    myRecords->Close();
    return;
  }
  if (isMenu) {
    OnMenu();
    return;
  }
  if (nowState == MenuState::Wait && !isloading) {
    // A browser page cannot close itself: there the key leaves the title screen as it is.
    if (quitAsk && engine().services().exit) {
      PlaySound();
      quitAsk->SetShown(true);
    }
    return;
  }
  if (BackAllowed()) OnBack();
}

// OnBackKey calls this with false, so the key answers the question with no.
void MenuController::OnQuitAnswer(bool quit) {
  PlaySound();
  if (quitAsk) quitAsk->SetShown(false);
  if (!quit) return;
  engine().Log("menu: quit from the title screen");
  if (AppExit* exit = engine().services().exit) exit->Quit();
}

void MenuController::OnHowTo() {
  PlaySound();
  // OnMenu is a switch, so it is called only when the side menu is open; otherwise it would open
  // it.
  if (isMenu) OnMenu();
  if (howToPanel) howToPanel->SetShown(true);
}

void MenuController::CloseHowTo() {
  PlaySound();
  if (howToPanel) howToPanel->SetShown(false);
}

void MenuController::OnBack() {
  PlaySound();
  // Until ChangeCanvas has run, a second press would skip a panel that was never shown, for
  // example going from Level past poem to Theme.
  if (isback) return;
  isback = true;
  // The note that both players choose again has no meaning once the list it stands over is left.
  if (nowState == MenuState::poem || nowState == MenuState::Theme) isRechoosing = false;
  if (isRatingPick && nowState == MenuState::Theme) {
    // Choosing the leaderboard's poem: Back from the themes returns to the leaderboard.
    EndRatingPick();
    nowState = MenuState::RatingSelect;
    return;
  }
  // Level goes back to poem without touching nowPlayerSelect, so the list is again that of the
  // player who chose last. For Theme the way back depends on the number of players, as only two of
  // them pass through MultiTheme.
  switch (nowState) {
    case MenuState::Player: nowState = MenuState::Wait; break;
    case MenuState::MultiTheme: nowState = MenuState::Player; break;
    case MenuState::Theme: nowState = player >= 2 ? MenuState::MultiTheme : MenuState::Player; break;
    case MenuState::poem: nowState = MenuState::Theme; break;
    case MenuState::Level: nowState = MenuState::poem; break;
    // Back where the leaderboard was opened from (the game set-up's Level only when it was).
    case MenuState::RatingSelect: nowState = ratingBackState; break;
    case MenuState::Rating: nowState = MenuState::RatingSelect; break;
    case MenuState::Setting: nowState = backState; break;
    case MenuState::Wait:
    case MenuState::Loading: break;
  }
}

// Only flips the flag; UIController hands it to the animator on its next pass.
void MenuController::OnMenu() { isMenu = !isMenu; }

void MenuController::OnSetting() {
  PlaySound();
  nowState = MenuState::Setting;
}

void MenuController::OnMusic() {
  if (Controller::instate) Controller::instate->SetMusic();
}

void MenuController::OnChangeMusic() { OnMusic(); }

// The menu's own lng is left alone on purpose: UIController relabels when it differs from the
// controller's, and setting both here would hide the change from it.
void MenuController::OnChangeLanguage() {
  Controller* c = Controller::instate;
  if (!c) return;
  c->lng = lng == Lng::Chs ? Lng::Eng : Lng::Chs;
  c->SetLng();
}

void MenuController::CallInfo() {
  // Without a link opener the press does nothing.
  if (LinkOpener* links = engine().services().links) links->Open("mailto:" + AppSettings::Current().contactEmail);
}

void MenuController::PlaySound() {
  if (AudioController::instate) AudioController::instate->PlaySound(kClickSound);
}

// ---------------------------------------------------------------- choosing

void MenuController::OnStart() {
  PlaySound();
  nowState = MenuState::Player;
}

void MenuController::OnToday() {
  // Dropped without a sound while a poem list is being built or a game is about to start.
  if (isloading) return;
  PlaySound();
  if (Controller* c = Controller::instate) c->StartDaily();
}

// The number is kept both here and in the controller: the menu reads its own copy, the
// controller's lasts until the menu is shown again. Choosing starts over with player 1.
void MenuController::OnPlayer(int num) {
  PlaySound();
  if (Controller::instate) Controller::instate->player = num;
  nowPlayerSelect = 0;
  player = num;
  isRechoosing = false;
  if (num < 2) {
    // One player has one poem: a mode of an earlier two-player game does not carry over.
    if (Controller::instate) Controller::instate->isMultiTheme = false;
    isMultiTheme = false;
  }
  nowState = num >= 2 ? MenuState::MultiTheme : MenuState::Theme;
  // One player goes straight to the themes. Two choose a mode first, and their list is loaded when
  // UIController sees the Theme state.
  if (num < 2) {
    LoadTheme();
    ToTop(themeParent);
  }
}

// Above 0 means that each player picks a poem; at 0 one pick serves both.
void MenuController::OnMultiTheme(int num) {
  PlaySound();
  if (Controller::instate) Controller::instate->isMultiTheme = num > 0;
  isMultiTheme = num > 0;
  // A mode chosen (again) starts the choosing over with player 1.
  nowPlayerSelect = 0;
  isRechoosing = false;
  nowState = MenuState::Theme;
}

void MenuController::OnTheme(int num) {
  PlaySound();
  if (isRatingPick) {
    // Only the list shows this theme; the game's choices stay as they are.
    theme = num;
    nowState = MenuState::poem;
    ToTop(poemParent);
    return;
  }
  // Player 2 took another theme than player 1's: player 1's poem number would name a poem of
  // this theme, so both choose again in it.
  if (player >= 2 && isMultiTheme && nowPlayerSelect != 0 && num != theme) {
    // Say player 1 took poem 5 of theme 2 and player 2 now picks theme 4. There is one theme for
    // both, so 5 would point into theme 4; with nowPlayerSelect back at 0 the next OnPoem sets
    // player 1's number again.
    nowPlayerSelect = 0;
    isRechoosing = true;
  }
  if (Controller::instate) Controller::instate->theme = num;
  theme = num;
  nowState = MenuState::poem;
  ToTop(poemParent);
}

void MenuController::OnPoem(int num) {
  PlaySound();
  if (isRatingPick) {
    // The picked theme is read before EndRatingPick closes the pick.
    ratingTheme = theme;
    ratingPoemNo = num;
    EndRatingPick();
    nowState = MenuState::RatingSelect;
    return;
  }
  // In a two-player game on one shared poem only player1_PoemNo is set here.
  if (Controller* c = Controller::instate) (nowPlayerSelect == 0 ? c->player1_PoemNo : c->player2_PoemNo) = num;
  if (player < 2 || !isMultiTheme || nowPlayerSelect != 0) {
    isRechoosing = false;
    nowState = MenuState::Level;
  } else {
    // The state stays poem, so the same list remains for player 2 and no panel changes. With picks
    // 3 and then 5, the first press stores 3 for player 1 and the second stores 5 for player 2 and
    // goes on to Level.
    nowPlayerSelect = 1;
  }
}

void MenuController::OnLevel(int num) {
  PlaySound();
  if (Controller::instate) Controller::instate->level = num;
  nowState = MenuState::Loading;
  // Later than the 0.45 seconds after which ChangeCanvas fades the panels out, so the loading sign
  // is up before the game is entered.
  Invoke("GotoGame", 1.5);
}

void MenuController::GotoGame() {
  if (Controller::instate) Controller::instate->ToGame();
}

void MenuController::SetThemeLabels(const std::vector<std::string>& names) {
  // Stops at the shorter of the two lists, and passes over null entries, which stand for buttons
  // without a label.
  for (size_t i = 0; i < names.size() && i < themeNameTextList.size(); ++i)
    if (themeNameTextList[i]) themeNameTextList[i]->text = names[i];
  ShowProgress();
}

void MenuController::ShowProgress() {
  const Controller* c = Controller::instate;
  if (!c) return;
  const bool eng = lng == Lng::Eng;
  if (streakTxt) streakTxt->text = StreakText(c->Streak().current, eng);
  if (themeParent)
    for (ThemeBtnController* t : themeParent->GetComponentsInChildren<ThemeBtnController>()) {
      // A button without a progress label, or whose number is outside the poem table, keeps its
      // text.
      if (!t->progress || !c->poemName || t->themeNo < 0 || static_cast<size_t>(t->themeNo) >= c->poemName->size())
        continue;
      // Solved poems are looked up by title, so the theme's titles are gathered for the count.
      std::vector<std::string> titles;
      for (const PoemTitle& p : PoemTitles((*c->poemName)[static_cast<size_t>(t->themeNo)])) titles.push_back(p.title);
      t->progress->text = ThemeProgressText(c->records(), titles, eng);
    }
  if (poemParent)
    for (PoemBtnController* p : poemParent->GetComponentsInChildren<PoemBtnController>())
      p->ShowProgress(c->records(), eng);
}

// Uses the theme whose list is showing and leaves nowState and the game's choices as they are.
void MenuController::OnReadPoem(int num) {
  PlaySound();
  if (poemCard) poemCard->Open(theme, num);
}

// Can be called any number of times: the first call that has names builds the buttons, later ones
// only relabel them. If there are no names yet nothing is built, and the next call tries again.
void MenuController::LoadTheme() {
  engine().Log("In");
  std::vector<std::string> names;
  if (Controller* c = Controller::instate) {
    if (!themeName) themeName = c->themeName;
    if (!themeName_Eng) themeName_Eng = c->themeName_Eng;
    if (lng == Lng::Eng) {
      engine().Log("ENG");
      if (themeName_Eng) names = *themeName_Eng;
    } else if (themeName) {
      names = *themeName;
    }
  }
  if (!themeNameTextList.empty()) return SetThemeLabels(names);
  if (!themeObj || !themeParent) return;
  for (size_t i = 0; i < names.size(); ++i) {
    Element* copy = engine().Instantiate(*themeObj, themeParent);
    copy->SetName("Theme" + std::to_string(i));
    Label* label = copy->GetComponentInChildren<Label>();
    if (label) label->text = names[i];
    if (auto* btn = copy->GetComponent<ThemeBtnController>()) btn->themeNo = static_cast<int>(i);
    // Added even when null, so that entry i still belongs to theme i.
    themeNameTextList.push_back(label);
  }
  ShowProgress();
}

// Does nothing before the buttons exist; LoadTheme will label them when it builds them.
void MenuController::RenewThemeBtnText() {
  if (themeNameTextList.empty()) return;
  const auto& names = lng == Lng::Eng ? themeName_Eng : themeName;
  if (lng == Lng::Eng) engine().Log("ENG");
  if (names) SetThemeLabels(*names);
}

void MenuController::LoadPoem() {
  isloading = true;
  // Each build gets a new number. A build still running finds that its own is no longer the latest
  // and stops, so two of them never fill the list together.
  StartTask(LoadingPoem(++poemBuild_));
}

Task MenuController::LoadingPoem(uint64_t build) {
  if (poemParent)
    for (PoemBtnController* old : poemParent->GetComponentsInChildren<PoemBtnController>())
      engine().Destroy(old->element());
  Controller* c = Controller::instate;
  // Without a poem table this becomes an empty vector, not an empty optional, so the reads through
  // poemName below are valid.
  poemName = c && c->poemName ? *c->poemName : std::vector<std::string>{};
  // Held in a local, as theme can change while the task is suspended.
  const int t = theme;
  std::vector<PoemTitle> entries;
  if (!poemName->empty() && t >= 0 && t < static_cast<int>(poemName->size()) && !(*poemName)[t].empty())
    entries = PoemTitles((*poemName)[t]);
  // One row a frame, so a long list does not hold up a single frame. With no entries the loop is
  // skipped, and the empty panel is still shown after the wait.
  for (size_t i = 0; i < entries.size(); ++i) {
    engine().Log(entries[i].author.empty() ? entries[i].title : entries[i].title + "|" + entries[i].author);
    if (poemObj && poemParent) {
      Element* copy = engine().Instantiate(*poemObj, poemParent);
      copy->SetName("Poem" + std::to_string(i));
      std::vector<Label*> labels = copy->GetComponentsInChildren<Label>();
      // Relies on the order of the labels in the row: title first, author second.
      if (labels.size() > 0) labels[0]->text = entries[i].title;
      if (labels.size() > 1) labels[1]->text = entries[i].author;
      if (auto* btn = copy->GetComponent<PoemBtnController>()) {
        btn->poemNo = static_cast<int>(i);
        btn->title = entries[i].title;
        // Fetched again, since c was read before the task was suspended and may be out of date.
        // The title has to be set first, because ShowProgress looks the poem up by it.
        if (Controller* ctl = Controller::instate) btn->ShowProgress(ctl->records(), lng == Lng::Eng);
      }
    }
    co_await NextFrame{};
    // Checked after each wait, since a newer build may have destroyed these rows and started its
    // own.
    if (build != poemBuild_) co_return;
  }
  co_await WaitSeconds{1.5};
  if (build != poemBuild_) co_return;
  finishedBuild_ = build;
  // Reached only by the latest build. One that was replaced must not clear the flag while its
  // successor is still loading.
  isloading = false;
  engine().Log("False");
  FadeIn(myCanvs[kPoemPanel]);
}

// ---------------------------------------------------------------- buttons

void ThemeBtnController::OnTheme() {
  // LoadTheme gave the button its number, which is the theme's place in the name table.
  if (MenuController::instate) MenuController::instate->OnTheme(themeNo);
}

void PoemBtnController::OnPoem() {
  if (MenuController::instate) MenuController::instate->OnPoem(poemNo);
}

// Runs when the row is built and again through the menu's ShowProgress, for example after a change
// of language, so both layouts of the title are set in full each time.
void PoemBtnController::ShowProgress(const RecordBook& records, bool eng) {
  if (progress) progress->text = PoemProgressText(records, title, eng);
  const bool read = records.SolvedAny(title);
  if (readBtn) readBtn->SetShown(read);
  if (titleTxt) {
    // Beside the read button the title keeps clear of it (a long one shrinks to fit).
    titleTxt->element()->size.x = read ? 560 : 740;
    titleTxt->element()->anchoredPosition.x = read ? 80 : 0;
  }
}

void PoemReadBtnController::OnPointerClick(PointerEvent&) {
  // The number is read from the row at the click, so this button keeps none of its own.
  if (MenuController::instate && row) MenuController::instate->OnReadPoem(row->poemNo);
}

}  // namespace pt
