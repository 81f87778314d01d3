// The game controller's puzzle set-up: each board's poem, preview and parts, and the
// answer and selection rows of the part in play.
#include "game/game_controller.h"

#include <algorithm>

#include "core/controller.h"
#include "game/game_text.h"
#include "game/items.h"
#include "poems/poem_text.h"
#include "platform/engine.h"
#include "text/utf.h"

namespace pt {

// This count is also the most characters a part leaves for the player: BuildPart gives away the
// playable ones beyond it and makes up any shortfall with decoys.
int SelectionSlots(int level) { return level == kLevelNormal ? 5 : level < kLevelNormal ? 3 : 7; }

namespace {

// Turns "3,1,2" into {3, 1, 2}. std::stoi throws on a piece that does not begin with a number, so
// a malformed pattern ends in an exception rather than a skipped entry.
std::vector<int> ParsePattern(const std::string& pattern) {
  std::vector<int> out;
  for (const std::string& piece : Split(pattern, ",")) out.push_back(std::stoi(piece));
  return out;
}

}  // namespace

void GameController::LoadPoem() {
  isLoading = true;
  loadingPoem_ = true;
  StartTask(LoadingPoem());
}

Task GameController::LoadingPoem() {
  SetUpBoard(player1_);
  if (nowPlayer >= 2) {
    const Controller* c = Controller::instate;
    // Must be settled before the second SetUpBoard, which looks everything up by PoemNo. Only a
    // multi-theme game gives player 2 a poem number of their own; otherwise both boards get the
    // same poem.
    player2_.PoemNo = c && c->isMultiTheme ? c->player2_PoemNo : player1_.PoemNo;
    SetUpBoard(player2_);
  }
  co_await WaitSeconds{3};
  // In the browser the poem's characters may still be on their way: the cover and its
  // loading indicator stay until they can be drawn, and the clock has not started.
  while (PoemGlyphsComing()) co_await NextFrame{};
  if (!player2_.poemName) player2_.poemName = player1_.poemName;
  StartTask(CallWebRecord(player1_.poemName.value_or(""), player2_.poemName.value_or(""), nowLevel));
  if (IsDailyGame()) StartTask(CallDailyBoard(Controller::instate->DailyDate()));
  isLoading = false;
  loadingPoem_ = false;
  nowState = nowPlayer >= 2 ? GameState::Intro : GameState::Wait;
  // One player: the board is built now, hidden under the card, so that the frame Start
  // begins play in only shows it (two players' boards are built as their count ends).
  if (nowPlayer < 2) BuildPart(player1_);
}

// Asks about the names and texts of both boards in one string. Without a site service there is
// nothing to wait for, so the answer is false and LoadingPoem goes on at once.
bool GameController::PoemGlyphsComing() {
  Site* site = engine().services().site;
  if (!site) return false;
  std::string text;
  for (const PlayerBoard* b : {&player1_, &player2_}) text += b->poemName.value_or("") + ToU8(b->poemText);
  return site->PoemGlyphsComing(text);
}

// Looks the poem up by nowTheme and the board's PoemNo, so both must be set before the call. A
// poem number out of range is not an error: title, author and text simply stay empty.
void GameController::SetUpBoard(PlayerBoard& b) {
  const Controller* c = Controller::instate;
  const int p = b.PoemNo;
  const int T = nowTheme;
  if (!c || !c->poemName || !c->poemContent || T < 0 || static_cast<size_t>(T) >= c->poemName->size() ||
      static_cast<size_t>(T) >= c->poemContent->size()) {
    engine().Log("No poem library for theme " + std::to_string(T));
    // One empty entry and a total of 0 match the rule that the total is one less than the entries.
    // BuildPart then finds nothing to play and completes the board. The poem name stays unset,
    // which is why its readers use value_or.
    b.poemData = {u""};
    b.totalPoemPart = 0;
    return;
  }
  // Title and author.
  std::vector<std::string> entries = Split((*c->poemName)[static_cast<size_t>(T)], ",");
  std::string title, author;
  // Commas separate poems and a bar separates title from author: "A|B,C" gives poem 0 the title A
  // and author B, and poem 1 the title C with no author.
  if (p >= 0 && static_cast<size_t>(p) < entries.size()) {
    std::vector<std::string> pieces = Split(entries[static_cast<size_t>(p)], "|");
    title = pieces[0];
    if (pieces.size() > 1) author = pieces[1];
  }
  b.poemName = title;
  const std::string shown = title + " <size=201>" + author + "</size>";
  SetText(b.GamePoemNameTxt, shown);
  SetText(b.PoemNameTxt, shown);
  const std::string framed = "〈" + title + "〉<size=201>" + author + "</size>";
  SetText(b.ResultPoemTitleTxt, framed);
  SetText(b.SharePoemTitleTxt, framed);
  const std::vector<std::string>& levels = IsEnglish() ? levelName_eng : levelName;
  const std::string level =
      nowLevel >= 0 && static_cast<size_t>(nowLevel) < levels.size() ? levels[static_cast<size_t>(nowLevel)] : "";
  SetText(b.ResultLevelTxt, level);
  SetText(b.ShareLevelTxt, level);

  // Text, preview and parts.
  std::vector<std::string> texts = Split((*c->poemContent)[static_cast<size_t>(T)], "|");
  // Texts are separated by bars and picked with the same index as the titles, so both lists of a
  // theme must keep the same order.
  const std::u16string text =
      p >= 0 && static_cast<size_t>(p) < texts.size() ? ToU16(texts[static_cast<size_t>(p)]) : std::u16string();
  b.poemText = text;
  int made = 0;
  if (poemObj && b.PoemParent) {
    for (const std::u16string& line : PreviewLines(text)) {
      Element* e = engine().Instantiate(*poemObj, b.PoemParent);
      SetText(e->GetComponentInChildren<Label>(), ToU8(line));
      ++made;
    }
    if (made > 0) {
      const Vec3 at = b.PoemParent->localPosition();
      b.PoemParent->SetLocalPosition({at.x, -at.y, at.z});
    }
  }
  b.poemData = PlayableParts(CutParts(text));
  // The last entry of poemData is never played: with 5 entries the total is 4 and the playable
  // indexes are 0 to 3.
  b.totalPoemPart = static_cast<int>(b.poemData.size()) - 1;

  // Decoy pool: one character of each part but its last, unless it is punctuation.
  Random& rnd = *engine().services().random;
  for (int j = 0; j < b.totalPoemPart; ++j) {
    const std::u16string& part = b.poemData[static_cast<size_t>(j)];
    if (part.empty()) continue;
    // Range leaves out its upper bound, so a part of five characters draws an index from 0 to 3.
    // Punctuation is dropped without a second draw, so the pool can end up smaller than the number
    // of parts, or empty.
    const int at = rnd.Range(0, static_cast<int>(part.size()) - 1);
    const char16_t ch = part[static_cast<size_t>(at)];
    if (!IsPunctuation(ch)) b.RanChar.push_back(ch);
  }
}

// Splits the levels at the same points as SelectionSlots; the two must change together, because a
// pattern needs an entry for each selection slot.
const std::vector<std::string>& GameController::LevelPatterns(int level) const {
  return level == kLevelNormal ? LevelNomal : level < kLevelNormal ? LevelEasy : LevelHard;
}

Task GameController::LoadingPlayer1PoemContent() { return LoadingPlayerPoemContent(player1_); }
Task GameController::LoadingPlayer2PoemContent() { return LoadingPlayerPoemContent(player2_); }

Task GameController::LoadingPlayerPoemContent(PlayerBoard& b) {
  BuildPart(b);
  co_await NextFrame{};
}

void GameController::ClearPart(PlayerBoard& b) {
  for (Element* parent : {b.AnsParent, b.SelectParent}) {
    if (!parent) continue;
    // The children are copied first so that the loop does not walk the live list while its
    // elements are being destroyed.
    std::vector<Element*> children;
    for (auto& ch : parent->children()) children.push_back(ch.get());
    for (Element* ch : children) engine().Destroy(ch);
  }
  // A tile being dragged sits on the canvas, outside both rows.
  for (Element* t : b.partTiles)
    if (!t->destroyed()) engine().Destroy(t);
  b.partTiles.clear();
  b.CheckList.clear();
  b.SelectList.clear();
  // A selection kept from the old rows would pair a slot that is gone with one of the new part.
  b.Slot1 = nullptr;
  b.Slot2 = nullptr;
}

// Puts a tile in a slot and records that slot as parentPost, which HomeSlot relies on for clicks
// and drags. textNO is the position in the answer, or a number past its end for a decoy.
Element* GameController::MakeTile(Element* slot, char16_t ch, int textNO, bool locked) {
  Element* t = engine().Instantiate(*ItemObj, slot);
  t->SetLocalPosition({0, 0, 0});
  if (auto* ic = t->GetComponent<itemController>()) {
    ic->textNO = textNO;
    SetText(ic->TxtObj, ToU8(std::u16string(1, ch)));
    ic->parentPost = slot;
    ic->isLock = locked;
  }
  // A locked colour with zero alpha means that the tile keeps its own colour.
  if (locked && lockedTileClr.a > 0)
    if (auto* img = t->GetComponent<Image>()) img->color = lockedTileClr;
  return t;
}

// Deals the existing answer slots out over new lines, keeping the slots and their tiles. The line
// arithmetic is the same as in BuildPart and has to stay so.
void GameController::SpreadAnswerLines(PlayerBoard& b) {
  if (!b.AnsParent || !ansObj) return;
  const int L = static_cast<int>(b.CheckList.size());
  // Zero or less means one line for everything; the lower limit of 1 prevents a division by zero
  // when there are no slots.
  const int perLine = b.ansPerLine > 0 ? b.ansPerLine : std::max(L, 1);
  const int lines = std::max(1, (L + perLine - 1) / perLine);
  const int inLine = (L + lines - 1) / lines;
  // Collected before the new lines are added, so that only the earlier children are destroyed
  // below. The slots have moved out by then and do not go with their old lines.
  std::vector<Element*> old;
  for (auto& ch : b.AnsParent->children())
    if (!ch->destroyed()) old.push_back(ch.get());
  std::vector<Element*> made;
  for (int i = 0; i < lines && L > 0; ++i) {
    Element* line = b.AnsParent->CreateChild("AnsLine");
    line->size = {b.AnsParent->size.x, ansObj->size.y};
    auto* g = line->AddComponent<LayoutGroup>();
    g->direction = LayoutGroup::Direction::Horizontal;
    g->spacing = b.ansSlotSpacing;
    made.push_back(line);
  }
  for (int c = 0; c < L; ++c)
    b.CheckList[static_cast<size_t>(c)]->element()->SetParent(made[static_cast<size_t>(c / inLine)], false);
  for (Element* e : old) engine().Destroy(e);
}

// Builds the part at nowPoemPart: answer slots first, then the given tiles, then the selection
// row. All three steps share the filled flags, where indexes below L are answer positions and
// those from L on stand for decoys.
void GameController::BuildPart(PlayerBoard& b) {
  ClearPart(b);
  if (b.nowPoemPart < 0 || b.nowPoemPart >= b.totalPoemPart) {
    // Nothing to play: a poem without parts is finished as soon as play starts.
    if (!b.isComplete) {
      b.isComplete = true;
      b.gameTime = gameTime + b.hintPenalty;
    }
    return;
  }
  b.myAns = b.poemData[static_cast<size_t>(b.nowPoemPart)];
  const int L = static_cast<int>(b.myAns.size());
  const int N = SelectionSlots(nowLevel);
  const std::vector<std::string>& patterns = LevelPatterns(nowLevel);
  std::vector<bool> filled(static_cast<size_t>(L + N + 1), false);
  int filledCount = 0;
  Random& rnd = *engine().services().random;

  // Answer row, spread over lines when the part is long.
  const int perLine = b.ansPerLine > 0 ? b.ansPerLine : std::max(L, 1);
  // Both divisions round up, which evens the lines out: 9 characters at 7 per line make 2 lines of
  // at most 5, so 5 and 4 instead of 7 and 2.
  const int lines = std::max(1, (L + perLine - 1) / perLine);
  const int inLine = (L + lines - 1) / lines;
  Element* line = nullptr;
  for (int c = 0; c < L; ++c) {
    if (c % inLine == 0) {
      line = b.AnsParent->CreateChild("AnsLine");
      line->size = {b.AnsParent->size.x, ansObj->size.y};
      auto* g = line->AddComponent<LayoutGroup>();
      g->direction = LayoutGroup::Direction::Horizontal;
      g->spacing = b.ansSlotSpacing;
    }
    const char16_t ch = b.myAns[static_cast<size_t>(c)];
    // Punctuation is placed and locked at once and marked as filled, so it is neither given away
    // nor dealt to the player.
    if (IsPunctuation(ch)) {
      Element* s = engine().Instantiate(*comObj, line);
      auto* slot = s->GetComponent<ItemSlotController>();
      b.CheckList.push_back(slot);
      b.partTiles.push_back(MakeTile(s, ch, c, true));
      slot->isLock = true;
      filled[static_cast<size_t>(c)] = true;
      ++filledCount;
    } else {
      Element* s = engine().Instantiate(*ansObj, line);
      b.CheckList.push_back(s->GetComponent<ItemSlotController>());
    }
  }

  // Given tiles: a walk over positions 0 .. L-2 from a random start.
  int n = (L - filledCount) - N;
  // With 7 characters, 1 of them punctuation, and 3 selection slots, 6 - 3 = 3 tiles are given and
  // 3 remain to be found. The walk skips the last position, yet it always finds enough open ones
  // because N is at least 3.
  if (n > 0) {
    int at = rnd.Range(0, L - 1);
    while (n > 0) {
      if (!filled[static_cast<size_t>(at)]) {
        ItemSlotController* slot = b.CheckList[static_cast<size_t>(at)];
        b.partTiles.push_back(MakeTile(slot->element(), b.myAns[static_cast<size_t>(at)], at, true));
        slot->isLock = true;
        filled[static_cast<size_t>(at)] = true;
        --n;
      }
      at = at + 1 < L - 1 ? at + 1 : 0;
    }
  }

  // Selection row in the order of a pattern of the level.
  const std::vector<int> pattern = ParsePattern(patterns[static_cast<size_t>(rnd.Range(0, kPatternsPerLevel))]);
  for (int i = 0; i < N; ++i)
    b.SelectList.push_back(engine().Instantiate(*selectObj, b.SelectParent)->GetComponent<ItemSlotController>());

  // The poem's own playable characters stand in for decoys when the pool is empty.
  std::u16string ownChars;
  if (b.RanChar.empty())
    for (const std::u16string& part : b.poemData)
      for (char16_t ch : part)
        if (!IsPunctuation(ch)) ownChars += ch;

  // k walks the positions and l counts the tiles dealt. With L = 2, N = 3, no punctuation and the
  // pattern 2,3,1, the two answer characters go to slots 2 and 3 and a decoy (k = 2) goes to slot
  // 1. A decoy may repeat a character of the answer.
  int k = 0;
  int l = 0;
  while (l < N) {
    if (!filled[static_cast<size_t>(k)]) {
      ItemSlotController* target = b.SelectList[static_cast<size_t>(pattern[static_cast<size_t>(l)] - 1)];
      char16_t ch;
      if (k < L) {
        ch = b.myAns[static_cast<size_t>(k)];
      } else if (!b.RanChar.empty()) {
        ch = b.RanChar[static_cast<size_t>(rnd.Range(0, static_cast<int>(b.RanChar.size())))];
      } else {
        // Never empty here: every part kept for play holds a playable character.
        ch = ownChars.empty() ? u'\u3000' : ownChars[static_cast<size_t>(rnd.Range(0, static_cast<int>(ownChars.size())))];
      }
      b.partTiles.push_back(MakeTile(target->element(), ch, k, false));
      filled[static_cast<size_t>(k)] = true;
      ++l;
    }
    ++k;
  }
}

}  // namespace pt
