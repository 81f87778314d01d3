// The online parts of the game: the leaderboard reply reader and ordering, the fetch and
// the share flow of the game screen, the record upload and the version check, on the
// scripted HTTP client of the headless back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "core/controller.h"
#include "core/settings.h"
#include "game/game_controller.h"
#include "game_boot.h"
#include "menu/menu_controller.h"
#include "online/leaderboard.h"
#include "online/share_queue.h"
#include "online/version_controller.h"
#include "platform/headless/headless.h"
#include "text/strings.h"
#include "scenes/scenes.h"

namespace pt {
namespace {

// "id|name|time|score" per record, lists joined by " / ".
std::string Show(const std::vector<std::vector<Record>>& lists) {
  std::string out;
  for (size_t p = 0; p < lists.size(); ++p) {
    // The separator goes by index, not by whether out has text yet, so an empty first list stays
    // visible: two lists of which the first is empty give " / 9|丁|120|90". No lists and one empty
    // list both come out as "", so a test that must tell those two apart can't do it with this
    // string.
    if (p) out += " / ";
    for (size_t i = 0; i < lists[p].size(); ++i) {
      const Record& r = lists[p][i];
      if (i) out += ", ";
      out += std::to_string(r.id) + "|" + r.playerName + "|" + std::to_string(r.time) + "|" + std::to_string(r.score);
    }
  }
  return out;
}

// ---------------------------------------------------------------- numbers and replies

TEST(ParseReplyNumber, AcceptsOnlyWholeDecimalNumbersThatFit) {
  // The value column counts only where ok is true. The lowest int is written as -2147483647 - 1
  // because the literal 2147483648 does not fit an int, so its negation would have a wider type
  // and would not be an int constant. The pairs around the limits matter most: 2147483647 is taken
  // and 2147483648 is refused, so a reader that wraps or clamps on overflow fails here.
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {{"75", true, 75},          {" 75 ", true, 75},          {"\t-3\r\n", true, -3},
               {"+12", true, 12},         {"0", true, 0},              {"2147483647", true, 2147483647},
               {"-2147483648", true, -2147483647 - 1},
               {"2147483648", false, 0},  {"99999999999", false, 0},   {"", false, 0},
               {"  ", false, 0},          {"7a", false, 0},            {"a7", false, 0},
               {"1 2", false, 0},         {"+-1", false, 0},           {"--1", false, 0},
               {"1.5", false, 0},         {"0x10", false, 0},          {"+", false, 0}};
  for (const auto& c : cases) {
    // None of the accepted cases has the value -999, so a parser that returns true without writing
    // v fails the comparison below. After a refusal v is not looked at: the test sets no rule for
    // what it holds then.
    int v = -999;
    EXPECT_EQ(ParseReplyNumber(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
}

// The name is there for failure messages. An empty string in lists is not the same as nothing: ""
// means the reply was accepted and holds no records, nothing means it was refused as a whole.
struct ReplyCase {
  const char* name;
  const char* reply;
  std::optional<std::string> lists;  // as Show writes them, in reply order; nothing = refused
};
// GoogleTest finds this overload by the argument's namespace and uses it to print the parameter,
// so it has to stay beside its struct. Without it a failing case would be shown as the raw bytes
// of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyReader : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReader, ReadsWellFormedRepliesAndRefusesTheRestWhole) {
  const ReplyCase& c = GetParam();
  auto lists = ReadRecordLists(c.reply);
  // The check is an ASSERT because both optionals are dereferenced below on the strength of it:
  // once they agree, lists being set means c.lists is set too.
  ASSERT_EQ(lists.has_value(), c.lists.has_value()) << (lists ? Show(*lists) : "refused");
  if (lists) {
    EXPECT_EQ(Show(*lists), *c.lists);
  }
}

// No name generator is passed, so the cases run under their index: the names hold spaces, which
// GoogleTest does not allow in a test name. Among the cases, the id 99999999999 is accepted
// although ParseReplyNumber refuses the same text, so Record::id has to hold more than 32 bits.
// One bad record refuses the whole reply, even when good records or a good list come before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyReader,
    ::testing::Values(
        ReplyCase{"worked example", "3|甲|75|100&Record&7|乙|62|100&Record&5|丙|80|95",
                  "3|甲|75|100, 7|乙|62|100, 5|丙|80|95"},
        ReplyCase{"empty reply", "", ""}, ReplyCase{"one record without markers", "1|a|2|3", "1|a|2|3"},
        ReplyCase{"fifth field ignored", "3|甲|75|100|x", "3|甲|75|100"},
        ReplyCase{"white space around numbers", " 3 |名 字| 75\t|100\n", "3|名 字|75|100"},
        ReplyCase{"two lists", "3|甲|75|100&List&9|丁|120|90", "3|甲|75|100 / 9|丁|120|90"},
        ReplyCase{"empty first list keeps the second in its place", "&List&9|丁|120|90", " / 9|丁|120|90"},
        ReplyCase{"empty second list", "3|甲|75|100&List&", "3|甲|75|100 / "},
        ReplyCase{"same record twice", "1|a|5|9&Record&1|a|5|9", "1|a|5|9, 1|a|5|9"},
        ReplyCase{"empty record text", "1|a|5|9&Record&&Record&2|b|6|9", std::nullopt},
        ReplyCase{"three fields", "1|a|5", std::nullopt},
        ReplyCase{"score not a number", "1|a|5|high", std::nullopt},
        ReplyCase{"time with a fraction", "1|a|5.5|9", std::nullopt},
        ReplyCase{"id past 32 bits, as the service's 64-bit ids grow", "99999999999|a|5|9", "99999999999|a|5|9"},
        ReplyCase{"id past 64 bits", "99999999999999999999|a|5|9", std::nullopt},
        ReplyCase{"bad record after good ones", "1|a|5|9&Record&2|b|6|9&Record&x", std::nullopt},
        ReplyCase{"bad record in the second list", "1|a|5|9&List&oops", std::nullopt},
        ReplyCase{"an error page", "<html>500 Internal Server Error</html>", std::nullopt}));

TEST(OrderRecords, HighestScoreFirstThenShortestTime) {
  // Two pairs of equal scores come in mixed order, so both keys are tried: 62 s goes before 75 s
  // at 100%, and 10 s before 80 s at 95%. The record of 10 s is the fastest of the four and still
  // lands third, which fails if time is compared before score.
  std::vector<Record> list = (*ReadRecordLists("3|甲|75|100&Record&7|乙|62|100&Record&5|丙|80|95&Record&8|丁|10|95"))[0];
  OrderRecords(list);
  EXPECT_EQ(Show({list}), "7|乙|62|100, 3|甲|75|100, 8|丁|10|95, 5|丙|80|95");
  std::vector<Record> none;
  OrderRecords(none);
  EXPECT_TRUE(none.empty());
}

TEST(UploadForm, SendsTheFieldsInOrderAndIdOnlyWhenZeroOrMore) {
  Record r;
  r.playerName = "李白";
  r.time = 75;
  r.score = 100;
  r.level = 2;
  // A negative id means there is no id to send, so the expected form starts with poem. Further
  // down the same record with id 0 must have id as its first field: 0 is a real id, and a test for
  // "greater than zero" would lose it.
  r.id = -1;
  // The names are percent-encoded byte by byte from UTF-8: each of these characters takes three
  // bytes, so the first one becomes %E9%9D%9C and the title of three characters becomes nine
  // escapes. The encoding depends on this source file being read as UTF-8.
  EXPECT_EQ(RecordUpload("靜夜思", r).Encode(),
            "poem=%E9%9D%9C%E5%A4%9C%E6%80%9D&time=75&score=100&playerName=%E6%9D%8E%E7%99%BD&level=2");
  r.id = 0;
  EXPECT_EQ(RecordUpload("p", r).fields().front(), (std::pair<std::string, std::string>{"id", "0"}));
  EXPECT_EQ(RecordQuery("a", "b", 1).Encode(), "P1=a&P2=b&level=1");
}

// ---------------------------------------------------------------- the game screen

constexpr const char* kSpring = "春曉\u3000孟浩然|春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。";
// A poem's entry is its title, an ideographic space (U+3000), its author, a bar and the text;
// requests name the poem by the title part alone. SetUp lists kSpring before kNight, so poem
// number 0 is 春曉 and 1 is 靜夜思 in the tests that follow.
constexpr const char* kNight = "靜夜思\u3000李白|床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。";

// Drives a whole game on the headless back end with scripted replies. The order of calls matters:
// script the replies, call Play, run a few frames so the leaderboard's reply is taken in, call
// Finish, and then share through the game controller. The tests read the outcome from the requests
// recorded in app.http, the texts in app.store and the labels of the boards. ShareOne packs that
// order for the common case of one player.
class OnlineGame : public GameFixture {
 protected:
  void SetUp() override {
    // Starts from default settings before the address is set, so a setting changed by an earlier
    // test in the same process does not reach this one. The address is repeated as the prefix in
    // Sent, and the two must be changed together: otherwise Sent finds no request and the tests
    // that expect none would pass for the wrong reason.
    AppSettings::Current() = AppSettings{};
    AppSettings::Current().serviceUrl = "http://127.0.0.1:9";
    Themes({kSpring, kNight}, {kSpring, kNight});
  }
  // The first scene, then a game with these choices, up to the end of the set-up's wait
  // (when the leaderboard fetch starts).
  void Play(int players, int poem1, int poem2, int level = 1, Lng lng = Lng::Chs) {
    // A fatal assertion inside a helper returns from that helper alone. This wrapper makes Play
    // return as well, so the frames below are not run on a scene that failed to boot. A caller
    // that must stop too has to wrap Play in the same way, as the test of an ordinary game among
    // the daily tests does.
    ASSERT_NO_FATAL_FAILURE(
        Boot(players < 2 ? "Game" : "GameMultiPlay", poem1, level, lng, poem1 != poem2, poem2));
    app.Step();
    // At the end of this run the leaderboard query has been sent but its reply has not been looked
    // at; tests follow up with app.Step(3) for that. Shortening the time would make the checks for
    // exactly one query fail, since the fetch starts when the set-up's wait is over.
    app.RunFor(3.1);
  }
  Controller& c() { return *Controller::instate; }
  // Returns the requests to one path in the order they were sent. The pointers lead into
  // app.http.sent itself, so they should not be kept while further requests may be added; tests
  // call Sent afresh after they have run more frames.
  std::vector<const FakeHttp::Sent*> Sent(const std::string& path) {
    std::vector<const FakeHttp::Sent*> out;
    for (auto& s : app.http.sent)
      if (s.url == "http://127.0.0.1:9" + path) out.push_back(&s);
    return out;
  }
  // Ends the game with these finishing times and correct percentages.
  void Finish(std::initializer_list<std::pair<float, int>> boards) {
    // The second number of a pair is the count of wrong parts out of four, from which the game
    // works out the rate: 0 gives 100%, 1 gives 75% and 2 gives 50%. The tests pass one pair for
    // each player, in board order.
    int i = 0;
    for (auto [secs, wrongOfFour] : boards) {
      board(i).gameTime = secs;
      board(i).totalPoemPart = 4;
      board(i).Wrong = wrongOfFour;
      board(i).nowPoemPart = 4;
      board(i).isComplete = true;
      ++i;
    }
    // The boards above are only marked as complete; the move to the result is left to the game's
    // own update. Setting the state to Start lets the next frame see the finished boards and go to
    // Result, so the ranking and the result card come from the real code and not from this helper.
    gc().nowState = GameState::Start;
    app.Step();
    ASSERT_EQ(gc().nowState, GameState::Result);
  }
  // Writes the field's text without raising onEndEdit, so typing a name here does not confirm it.
  // A test that wants the Enter key calls onEndEdit itself.
  void Type(int i, const std::string& name) { board(i).nameInput->text = name; }
  // One player, a clean solve at 20 s on an empty board, and the share panel opened with
  // name typed (none: the field as it opens).
  void ShareOne(const std::string& name) {
    // An empty board makes the clean solve qualify in first place, and it makes the upload go
    // without an id. Replies for the upload are left to the caller, who has to script them before
    // the share is confirmed.
    app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
    Play(1, 0, 0);
    app.Step(3);
    Finish({{20.f, 0}});
    gc().OnShare();
    if (!name.empty()) Type(0, name);
  }
  size_t Uploads() { return Sent(kRecordUploadPath).size(); }
  // A text that was not stored and one stored as "" look alike here, so a test that a text is
  // present should search for its content instead of comparing with "".
  std::string Stored(const std::string& name) { return app.store.texts.count(name) ? app.store.texts.at(name) : ""; }

  // As a member it is constructed before SetUp overwrites AppSettings::Current() and destroyed
  // after the test body has run, so the changes to the settings fall within its lifetime.
  fixtures::SettingsGuard settings;
};

struct FetchCase {
  const char* name;
  int players, poem1, poem2;
  // Left empty, no reply is scripted for the query and the request stays open. That is a different
  // state from an error reply, though both leave the lists unset.
  std::optional<FakeHttp::Reply> reply;  // nothing: still running when the game ends
  std::optional<std::string> one, two;   // each board's list after the fetch, as Show writes it
};
void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }

// OnlineGame already is a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base and make the class ambiguous.
class LeaderboardFetch : public OnlineGame, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(LeaderboardFetch, FillsEachBoardsListOrLeavesBothUnset) {
  const FetchCase& c = GetParam();
  if (c.reply) app.http.Script(kRecordQueryPath, *c.reply);
  Play(c.players, c.poem1, c.poem2, 2);
  auto sent = Sent(kRecordQueryPath);
  ASSERT_EQ(sent.size(), 1u);
  const std::string t1 = c.poem1 == 0 ? "春曉" : "靜夜思";
  // A game for one player sends its title as both P1 and P2, so the expected form has the same
  // name twice. With two players P2 follows poem2, whether or not the titles differ.
  const std::string t2 = c.players < 2 ? t1 : (c.poem2 == 0 ? "春曉" : "靜夜思");
  EXPECT_EQ(sent[0]->form, (std::vector<std::pair<std::string, std::string>>{{"P1", t1}, {"P2", t2}, {"level", "2"}}));
  app.Step(3);
  // Keeps an unset list apart from an empty one: unset stays nothing, while a list without records
  // becomes "". The whole test rests on that difference, since an empty board can take a result
  // and an unknown one cannot.
  auto shown = [](const std::optional<std::vector<Record>>& l) -> std::optional<std::string> {
    if (!l) return std::nullopt;
    return Show({*l});
  };
  EXPECT_EQ(shown(board(0).scoreRecordList), c.one);
  // Board 1 is checked for one player as well. The cases expect it to hold the same list as board
  // 0, because the same title was asked for twice.
  EXPECT_EQ(shown(board(1).scoreRecordList), c.two);
  // A perfect result qualifies exactly when its board has a list (fewer than ten entries here).
  if (c.players < 2)
    Finish({{30.f, 0}});
  else
    Finish({{30.f, 0}, {31.f, 0}});
  EXPECT_EQ(gc().ShareBtn->shown(), c.one.has_value());
}

// The expected lists are in board order, not reply order: 甲 at 75 s and 乙 at 62 s, both 100%, come
// out with 乙 first. A reply whose first list is good and whose second is broken leaves both boards
// unset. With equal titles the second list of the reply is ignored, and both boards show the
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaderboardFetch,
    ::testing::Values(
        FetchCase{"request error", 1, 0, 0, FakeHttp::Reply::Error("connection refused"), std::nullopt, std::nullopt},
        FetchCase{"still running when the game ends", 1, 0, 0, std::nullopt, std::nullopt, std::nullopt},
        FetchCase{"empty reply", 1, 0, 0, FakeHttp::Reply::Text(""), "", ""},
        FetchCase{"reply that breaks the grammar", 2, 0, 1, FakeHttp::Reply::Text("1|a|5|9&List&junk"), std::nullopt,
                  std::nullopt},
        FetchCase{"two lists for two titles", 2, 0, 1,
                  FakeHttp::Reply::Text("3|甲|75|100&Record&7|乙|62|100&List&9|丁|120|90&Record&4|戊|20|95"),
                  "7|乙|62|100, 3|甲|75|100", "4|戊|20|95, 9|丁|120|90"},
        FetchCase{"first poem without records", 2, 0, 1, FakeHttp::Reply::Text("&List&9|丁|120|90"), "", "9|丁|120|90"},
        FetchCase{"equal titles share the first list", 2, 1, 1, FakeHttp::Reply::Text("5|丙|80|95&List&9|丁|120|90"),
                  "5|丙|80|95", "5|丙|80|95"},
        FetchCase{"one player", 1, 1, 1, FakeHttp::Reply::Text("5|丙|80|95&Record&3|甲|75|100"), "3|甲|75|100, 5|丙|80|95",
                  "3|甲|75|100, 5|丙|80|95"}));

// Ten entries of 90% at 50 s: a board needs more than 90%, or 90% in less than 50 s.
std::string FullBoard() {
  // The ten rows are equal in rate and time and differ in their ids, 0 to 9. A clean solve
  // therefore goes in front of the row with id 0, and that is the id an upload is expected to
  // carry. One wrong part of four gives 75%, which is below the 90% of every row, so such a result
  // stays out.
  std::string out;
  for (int i = 0; i < 10; ++i) out += (i ? "&Record&" : "") + std::to_string(i) + "|n" + std::to_string(i) + "|50|90";
  return out;
}

struct ShareCase {
  const char* name;
  bool first, second;  // which boards qualify
  // Names and ids are in the order the uploads were sent. A board that does not qualify has no
  // entry, so the vectors are as long as the number of shares.
  std::vector<std::string> uploadedNames;
  std::vector<std::string> captions;  // the shown form's caption, form by form
  std::vector<std::string> uploadedIds;
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class ShareOrder : public OnlineGame, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareOrder, ShowsTheQualifyingBoardsInTurnAndUploadsEachOnConfirm) {
  const ShareCase& c = GetParam();
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(FullBoard()));
  // Both players have the same poem, so one list serves both boards, and the second share has to
  // be ranked on a board that already counts the first.
  Play(2, 0, 0);
  app.Step(3);
  // 100% qualifies; one faulty part of four (75%) does not.
  Finish({{40.f, c.first ? 0 : 1}, {41.f, c.second ? 0 : 1}});
  EXPECT_EQ(gc().ShareBtn->shown(), c.first || c.second);
  if (!c.first && !c.second) return;
  gc().OnShare();
  app.Step();
  const int firstShown = c.first ? 0 : 1;
  // nowSharePlayer counts from 0, so it is 1 when board 2 alone qualifies: the forms start at the
  // first board that can share, not at player 1.
  EXPECT_EQ(gc().nowSharePlayer, firstShown);
  EXPECT_TRUE(board(firstShown).ShareObj->shown());
  EXPECT_FALSE(board(1 - firstShown).ShareObj->shown());
  std::vector<std::string> captions{board(firstShown).SharePlayerTxt->text};
  // Both names are typed before the first confirm, including that of a board that may not qualify.
  // If board 1 stays out, its name must not turn up among the uploads, and each upload has to take
  // the name from its own board.
  Type(0, "甲一");
  Type(1, "乙二");
  gc().OnFinishShare2();
  app.Step();
  // With two qualifying boards the first confirm sends board 1 and moves on to board 2's form
  // while the state stays Share; the second confirm ends the sharing. With one board the single
  // confirm above has already done so.
  if (c.first && c.second) {
    EXPECT_EQ(gc().nowSharePlayer, 1);
    EXPECT_TRUE(board(1).ShareObj->shown());
    EXPECT_EQ(gc().nowState, GameState::Share);
    captions.push_back(board(1).SharePlayerTxt->text);
    gc().OnFinishShare2();
  }
  EXPECT_EQ(captions, c.captions);
  // Back on the result card, which says where each share stands; nothing is left to share.
  EXPECT_EQ(gc().nowState, GameState::Result);
  EXPECT_FALSE(gc().ShareBtn->shown());
  std::vector<std::string> names;
  for (auto* s : Sent(kRecordUploadPath))
    for (auto& [k, v] : s->form)
      if (k == "playerName") names.push_back(v);
  EXPECT_EQ(names, c.uploadedNames);
  // Each takes the first place of the full board it meets: board 2 the one after board 1's result.
  std::vector<std::string> ids;
  // An id, when there is one, is the first field of the form, so a look at the front is enough.
  // Uploads without an id are passed over here, unlike in the test for two players on one board,
  // which notes them as "-".
  for (auto* s : Sent(kRecordUploadPath))
    if (s->form.front().first == "id") ids.push_back(s->form.front().second);
  EXPECT_EQ(ids, c.uploadedIds);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareOrder,
                         ::testing::Values(ShareCase{"only board 1", true, false, {"甲一"}, {"玩家一 1/1"}, {"0"}},
                                           ShareCase{"only board 2", false, true, {"乙二"}, {"玩家二 1/1"}, {"0"}},
                                           ShareCase{"both boards", true, true, {"甲一", "乙二"},
                                                     {"玩家一 1/2", "玩家二 2/2"}, {"0", "1"}},
                                           ShareCase{"neither board", false, false, {}, {}, {}}));

TEST(BoardWith, PutsTheResultInAtItsPlaceAndKeepsTheBestTen) {
  auto rec = [](int score, int time) {
    Record r;
    r.score = score;
    r.time = time;
    return r;
  };
  auto show = [](const std::vector<Record>& l) {
    std::string out;
    for (const Record& r : l) out += (out.empty() ? "" : " ") + std::to_string(r.score) + "/" + std::to_string(r.time);
    return out;
  };
  // The rows are already in board order, as a fetched list is after OrderRecords. The same list is
  // passed to several calls, so BoardWith has to give back a new list and leave its argument
  // alone.
  const std::vector<Record> three{rec(100, 20), rec(100, 30), rec(75, 10)};
  EXPECT_EQ(show(BoardWith({}, rec(75, 5))), "75/5");
  EXPECT_EQ(show(BoardWith(three, rec(100, 25))), "100/20 100/25 100/30 75/10");
  EXPECT_EQ(show(BoardWith(three, rec(100, 30))), "100/20 100/30 100/30 75/10");  // after an equal row
  EXPECT_EQ(show(BoardWith(three, rec(50, 1))), "100/20 100/30 75/10 50/1");
  std::vector<Record> full;
  for (int i = 0; i < 10; ++i) full.push_back(rec(90, 50 + i));
  const std::vector<Record> pushed = BoardWith(full, rec(100, 60));
  ASSERT_EQ(pushed.size(), 10u);
  // The ten rows run from 50 to 59 s at 90%. A result of 100% at 60 s is slower than all of them
  // but has the higher rate, so it goes to the front; the row of 59 s drops off the end and 58 s
  // becomes the last.
  EXPECT_EQ(show({pushed.front(), pushed.back()}), "100/60 90/58");
  EXPECT_EQ(BoardWith(full, rec(90, 59)).back().time, 59);  // the equal row of 59 s stays, the new one is cut
}

// Two players on one board: the card ranks each counting the other's result, as the service
// lists both rows once both are up.
struct PairCase {
  // before is what the card says when both results are known and nothing is sent; after is what it
  // says once the replies are in. The places must agree between the two, because the first ranking
  // already counts the other player's result.
  const char* name;
  int poem2;
  std::string board;  // the query's reply
  std::pair<float, int> one, two;  // seconds and faulty parts of four
  std::vector<std::string> before, after;  // the outcome lines before the shares and once both are sent
  std::vector<std::string> uploadedIds;    // "-" for an upload without id
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairOnOneBoard : public OnlineGame, public ::testing::WithParamInterface<PairCase> {};

// Nine entries of 100% at 10 to 18 s and one of 75% at 50 s.
std::string NineAndOne() {
  // The ids follow the board order, so the row in place n has the id n - 1: an upload that carries
  // the id 2 names the row in place 3. The last row is the weak one, at 75%, and is the first to
  // be pushed out.
  std::string out;
  for (int i = 0; i < 9; ++i) out += std::to_string(i) + "|n" + std::to_string(i) + "|" + std::to_string(10 + i) + "|100&Record&";
  return out + "9|n9|50|75";
}

TEST_P(PairOnOneBoard, RanksTheSlowerBelowTheFaster) {
  const PairCase& k = GetParam();
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(k.board));
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 1"));
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 2"));
  Play(2, 0, k.poem2);
  app.Step(3);
  Finish({k.one, k.two});
  app.Step();
  // Read before any share is opened, so these places come from the fetched board and the two local
  // results alone.
  EXPECT_EQ((std::vector<std::string>{board(0).OutcomeTxt->text, board(1).OutcomeTxt->text}), k.before);
  gc().OnShare();
  Type(0, "甲一");
  Type(1, "乙二");
  gc().OnFinishShare2();
  // The two confirms come without a frame between them. Where player 1 alone qualifies, the first
  // one ends the sharing and the second has nothing to confirm; the expected single id in that
  // case shows that it sends nothing.
  gc().OnFinishShare2();
  app.Step(3);
  EXPECT_EQ((std::vector<std::string>{board(0).OutcomeTxt->text, board(1).OutcomeTxt->text}), k.after);
  std::vector<std::string> ids;
  for (auto* s : Sent(kRecordUploadPath)) ids.push_back(s->form.front().first == "id" ? s->form.front().second : "-");
  EXPECT_EQ(ids, k.uploadedIds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PairOnOneBoard,
    ::testing::Values(
        PairCase{"PlayerOneFaster", 0, "", {20.f, 0}, {25.f, 0},
                 {"玩家一：可登上排行榜第 1 名", "玩家二：可登上排行榜第 2 名"},
                 {"玩家一：已上傳：第 1 名", "玩家二：已上傳：第 2 名"}, {"-", "-"}},
        PairCase{"PlayerTwoFaster", 0, "1|a|10|100", {30.f, 0}, {20.f, 0},
                 {"玩家一：可登上排行榜第 3 名", "玩家二：可登上排行榜第 2 名"},
                 {"玩家一：已上傳：第 3 名", "玩家二：已上傳：第 2 名"}, {"-", "-"}},
        PairCase{"EqualResultsPlayerOneSentFirst", 0, "", {20.f, 0}, {20.4f, 0},
                 {"玩家一：可登上排行榜第 1 名", "玩家二：可登上排行榜第 2 名"},
                 {"玩家一：已上傳：第 1 名", "玩家二：已上傳：第 2 名"}, {"-", "-"}},
        PairCase{"AHigherRateAheadOfAFasterTime", 0, "", {20.f, 1}, {40.f, 0},
                 {"玩家一：可登上排行榜第 2 名", "玩家二：可登上排行榜第 1 名"},
                 {"玩家一：已上傳：第 2 名", "玩家二：已上傳：第 1 名"}, {"-", "-"}},
        PairCase{"TheFasterPushesTheSlowerOutOfAFullBoard", 0, NineAndOne(), {30.f, 0}, {40.f, 1},
                 {"玩家一：可登上排行榜第 10 名", "玩家二：未進入前十名"},
                 {"玩家一：已上傳：第 10 名", "玩家二：未進入前十名"}, {"9"}},
        PairCase{"OnAFullBoardTheSlowerTakesThePlaceAfterTheFaster", 0, NineAndOne(), {11.f, 0}, {11.5f, 0},
                 {"玩家一：可登上排行榜第 3 名", "玩家二：可登上排行榜第 4 名"},
                 {"玩家一：已上傳：第 3 名", "玩家二：已上傳：第 4 名"}, {"2", "3"}},
        PairCase{"OnePoemEachRanksEachOnItsOwnBoard", 1, "&List&", {20.f, 0}, {25.f, 0},
                 {"玩家一：可登上排行榜第 1 名", "玩家二：可登上排行榜第 1 名"},
                 {"玩家一：已上傳：第 1 名", "玩家二：已上傳：第 1 名"}, {"-", "-"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The result card's buttons in each mix the game shows: the shown ones of a row sit side
// by side in their order, the row centred on the card, whichever are hidden.
struct RowCase {
  // The name doubles as the name of the test, so it has to be made of letters and digits without
  // spaces.
  const char* name;
  int players;
  Lng lng;
  bool unreached;  // the leaderboard cannot be reached: no share, a retry
  std::vector<std::string> hidden;  // hidden on the card besides what the game hides
  std::vector<std::vector<std::string>> rows;  // the shown buttons, row by row from the top, left to right
  bool upright = false;  // a phone held upright (the one player's read button joins the rows)
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class ResultButtons : public OnlineGame, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ResultButtons, TheShownOnesStayCentredInTheirOrder) {
  const RowCase& k = GetParam();
  app.http.Script(kRecordQueryPath, k.unreached ? FakeHttp::Reply::Error("Couldn't connect to server")
                                                : FakeHttp::Reply::Text(""));
  Play(k.players, 0, 0, 1, k.lng);
  app.Step(3);
  if (k.players < 2)
    Finish({{20.f, 0}});
  else
    Finish({{20.f, 0}, {25.f, 0}});
  // Gives the result card time to come in before its rectangles are measured.
  app.RunFor(1.5);
  if (k.upright) app.engine().SetCanvasSize({1080, 1920});
  for (const std::string& name : k.hidden) Named(name)->SetShown(false);
  // Hiding a button or turning the canvas does not by itself give new rectangles. No frame is run
  // between those changes and the measurements, so the layout has to be brought up to date here.
  app.engine().UpdateLayout();
  const Rect card = Named("ResultPanel")->WorldRect();
  std::vector<std::string> names = {"CopyResultBtn", "ShareBtn", "RetryBtn", "PlayAgainBtn", "Tomenu", "NextPoemBtn"};
  if (k.upright && k.players < 2) {
    names.insert(names.begin() + 1, "ReadPoemBtn");
    // The heading has its row to itself, in the middle of the card.
    const Rect title = Named("ResultPanel")->Find("Title")->WorldRect();
    EXPECT_NEAR(title.Center().x, card.Center().x, 0.5f);
    for (const std::string& name : names)
      if (Element* e = Named(name); e && e->ActiveInHierarchy()) {
        const Rect r = e->WorldRect();
        EXPECT_TRUE(r.y + r.h < title.y || r.y > title.y + title.h) << name << " stands beside the heading";
      }
  }
  // Groups the buttons into rows by the height of their centres. The y axis points up and a map
  // runs from the lowest key, so the key is negated to put the top row first: centres at 300 and
  // 200 give -300 and -200. The key is compared exactly, so buttons meant for one row must share
  // the very same centre, or they are counted as separate rows.
  std::map<float, std::vector<std::pair<Rect, std::string>>> byHeight;
  for (const std::string& name : names) {
    Element* e = Named(name);
    if (e && e->ActiveInHierarchy()) byHeight[-e->WorldRect().Center().y].push_back({e->WorldRect(), name});
  }
  std::vector<std::vector<std::string>> rows;
  for (auto& [y, row] : byHeight) {
    // Sorts by the left edge, so the row reads as it appears on the screen and the order of the
    // names above has no influence. The overlap check below needs this order, since it compares
    // each button with its left neighbour.
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
    rows.emplace_back();
    for (size_t i = 0; i < row.size(); ++i) {
      rows.back().push_back(row[i].second);
      if (i) {
        EXPECT_LT(row[i - 1].first.x + row[i - 1].first.w, row[i].first.x) << row[i - 1].second << " overlaps " << row[i].second;
      }
    }
    // Compares the free space on the two sides of the row, measured to the card's edges. For a
    // card from 100 to 900 and a row from 200 to 800 both gaps are 100. Hiding a button without
    // closing its gap at the end of a row makes the two differ.
    const float left = row.front().first.x - card.x, right = card.x + card.w - (row.back().first.x + row.back().first.w);
    EXPECT_NEAR(left, right, 0.5f) << "the row of " << row.front().second << " is off-centre";
  }
  EXPECT_EQ(rows, k.rows);
}

// Retry stands in for Share when the board cannot be reached, but not in the same spot in both
// layouts: for one player it takes Share's own row, while for two players it closes the single row
// on the right. Upright, Read joins the upper row, and stays centred there alone when Share is
// hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultButtons,
    ::testing::Values(
        RowCase{"TwoPlayersBeforeSharing", 2, Lng::Chs, false, {}, {{"ShareBtn", "PlayAgainBtn", "Tomenu", "NextPoemBtn"}}},
        RowCase{"TwoPlayersUnreachedRetryWithoutShare", 2, Lng::Eng, true, {},
                {{"PlayAgainBtn", "Tomenu", "NextPoemBtn", "RetryBtn"}}},
        RowCase{"TwoPlayersSharedAndNoNextPoem", 2, Lng::Chs, false, {"ShareBtn", "NextPoemBtn"},
                {{"PlayAgainBtn", "Tomenu"}}},
        RowCase{"OnePlayerNoNextPoem", 1, Lng::Eng, false, {"NextPoemBtn"}, {{"ShareBtn"}, {"PlayAgainBtn", "Tomenu"}}},
        RowCase{"OnePlayerUnreached", 1, Lng::Chs, true, {}, {{"RetryBtn"}, {"PlayAgainBtn", "Tomenu", "NextPoemBtn"}}},
        RowCase{"OnePlayerUpright", 1, Lng::Eng, false, {}, {{"ReadPoemBtn", "ShareBtn"}, {"PlayAgainBtn", "Tomenu", "NextPoemBtn"}}, true},
        RowCase{"OnePlayerUprightUnreached", 1, Lng::Chs, true, {},
                {{"ReadPoemBtn", "RetryBtn"}, {"PlayAgainBtn", "Tomenu", "NextPoemBtn"}}, true},
        RowCase{"OnePlayerUprightShared", 1, Lng::Chs, false, {"ShareBtn"},
                {{"ReadPoemBtn"}, {"PlayAgainBtn", "Tomenu", "NextPoemBtn"}}, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OnlineGame, RefusedOrEmptyNamesKeepThePanelAndSendNothing) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  Play(1, 1, 1, 0, Lng::Eng);
  app.Step(3);
  // The time of 75.9 s must go up as 75: the fraction is cut off and not rounded.
  Finish({{75.9f, 0}});
  gc().OnShare();
  gc().OnFinishShare();  // empty: nothing happens
  EXPECT_EQ(board(0).ShareWrongTxt->text, "");
  // The names are refused for different reasons: a word inside a longer one, a word split by a
  // space, and two characters that do not belong in a name. The bar is also what separates the
  // fields of a record in the leaderboard's reply, so a name with a bar would shift the fields
  // behind it when read back.
  for (const char* bad : {"Glass", "FU CK", "a|b", "tab\there"}) {
    Type(0, bad);
    gc().OnFinishShare();
    EXPECT_EQ(board(0).ShareWrongTxt->text, "Please don't use symbols or uncivilized words") << bad;
    EXPECT_EQ(gc().nowState, GameState::Share) << bad;
  }
  EXPECT_TRUE(Sent(kRecordUploadPath).empty());
  EXPECT_FALSE(board(0).Record->playerName.size());  // a refused name changes nothing
  // A name that mixes scripts is accepted, and the form is still usable after the refusals. The
  // upload has no id, as the board was empty.
  Type(0, "低b");
  gc().OnFinishShare();
  ASSERT_EQ(Sent(kRecordUploadPath).size(), 1u);
  EXPECT_EQ(Sent(kRecordUploadPath)[0]->form,
            (std::vector<std::pair<std::string, std::string>>{
                {"poem", "靜夜思"}, {"time", "75"}, {"score", "100"}, {"playerName", "低b"}, {"level", "0"}}));
}

TEST_F(OnlineGame, TheUploadOutlivesTheGameSceneAndItsReplyIsLogged) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  // The second argument delays the reply by that many frames. Here it has to fall after the first
  // run of 4 s below and before the end of the second, which is what the two checks of the log
  // rely on.
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("stored", 400));  // answered well after the menu is back
  Play(1, 0, 0);
  app.Step(3);
  Finish({{20.f, 0}});
  gc().OnShare();
  Type(0, "李白");
  gc().OnFinishShare();
  gc().Tomenu();
  app.RunFor(4);
  ASSERT_EQ(app.engine().sceneName(), "Menu");
  // The game screen's controller is gone by now while the request is still open, so whatever takes
  // the reply must not reach back into the game scene. A leaderboard fetch is treated the other
  // way: it is abandoned when the scene ends.
  EXPECT_EQ(GameController::instate, nullptr);
  ASSERT_EQ(Sent(kRecordUploadPath).size(), 1u);
  EXPECT_FALSE(Sent(kRecordUploadPath)[0]->abandoned());
  EXPECT_FALSE(app.log.Contains("upload reply: stored"));
  app.RunFor(4);
  EXPECT_TRUE(app.log.Contains("upload reply: stored"));
  EXPECT_TRUE(Sent(kRecordUploadPath)[0]->done());
}

TEST_F(OnlineGame, ARefusedUploadLogsTheServicesReason) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Refused(400, "poem is not a known title"));
  Play(1, 0, 0);
  app.Step(3);
  Finish({{20.f, 0}});
  gc().OnShare();
  Type(0, "李白");
  gc().OnFinishShare();
  app.Step(3);
  EXPECT_TRUE(app.log.Contains("upload reply: error: HTTP status 400: poem is not a known title"));
  // The card says so, and a refusal is not kept to be sent again.
  EXPECT_EQ(board(0).OutcomeTxt->text, "排行榜沒有收下：HTTP status 400: poem is not a known title");
  EXPECT_TRUE(c().waitingShares().empty());
  // A share that is kept goes out again within 16 s in the tests below, so 200 s without a second
  // upload shows that the refused one was really dropped.
  app.RunFor(200);
  EXPECT_EQ(Sent(kRecordUploadPath).size(), 1u);
}

// ---------------------------------------------------------------- one share per board

// However the confirm comes (taps while the panel fades out, Enter then a tap, a confirm on
// the result card), each board's record goes up once.
class RepeatedConfirm;
// The way of confirming is a function that gets the running fixture, so a case can mix taps, the
// Enter key and direct calls. The class is declared ahead for this member, because it needs
// RepeatCase itself as its parameter.
struct RepeatCase {
  const char* name;
  int players;
  std::function<void(RepeatedConfirm&)> confirm;
  size_t uploads;
};
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

// The using declarations make inherited protected members public. The lambdas in the list of cases
// are not members of the fixture and could not reach them otherwise.
class RepeatedConfirm : public OnlineGame, public ::testing::WithParamInterface<RepeatCase> {
 public:
  using OnlineGame::app;
  using OnlineGame::board;
  using OnlineGame::Named;
  using OnlineGame::gc;
  // Goes through a tap on the button instead of calling the handler, so what the screen still lets
  // through while the panel fades is part of the test. The handlers are called directly at the end
  // of the test, to cover a confirm that gets past the screen.
  void TapConfirm() {
    Element* confirm = Named("Confirm");
    ASSERT_NE(confirm, nullptr);
    app.Tap(confirm);
  }
};

TEST_P(RepeatedConfirm, UploadsEachBoardOnce) {
  const RepeatCase& r = GetParam();
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 1"));
  // Two players get different poems and one player the same number twice. The empty reply gives
  // both boards an empty list, so each player has a record to share.
  Play(r.players, 0, r.players < 2 ? 0 : 1);
  app.Step(3);
  if (r.players < 2)
    Finish({{20.f, 0}});
  else
    Finish({{20.f, 0}, {21.f, 0}});
  gc().OnShare();
  app.RunFor(1);  // the share panel is in
  Type(0, "甲一");
  if (r.players >= 2) Type(1, "乙二");
  r.confirm(*this);
  app.RunFor(2);
  EXPECT_EQ(Uploads(), r.uploads);
  EXPECT_EQ(gc().nowState, GameState::Result);
  // Nothing is left to share: the share button stays away and a late confirm does nothing.
  EXPECT_FALSE(gc().ShareBtn->shown());
  // Both handlers are called whatever the number of players, to show that neither sends anything
  // in the Result state.
  gc().OnFinishShare();
  gc().OnFinishShare2();
  app.RunFor(1);
  EXPECT_EQ(Uploads(), r.uploads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatedConfirm,
    ::testing::Values(
        RepeatCase{"ThreeTapsWhileThePanelFadesOut", 1,
                   [](RepeatedConfirm& f) {
                     for (int i = 0; i < 3; ++i) f.TapConfirm();
                   },
                   1},
        RepeatCase{"EnterThenATap", 1,
                   [](RepeatedConfirm& f) {
                     // Raises the event the field gives at the end of editing, which is a confirm
                     // of its own. The tap after it then finds the share already made.
                     f.board(0).nameInput->onEndEdit("甲一");
                     f.TapConfirm();
                   },
                   1},
        RepeatCase{"TwoPlayersTappingOnAfterTheirTurn", 2,
                   [](RepeatedConfirm& f) {
                     // Two taps are enough for the two boards. The other three come when no board
                     // is left and must not send the last one again.
                     for (int i = 0; i < 5; ++i) f.TapConfirm();
                   },
                   2},
        RepeatCase{"TheControllerRefusesASecondShareOfABoard", 1,
                   [](RepeatedConfirm& f) {
                     f.TapConfirm();
                     // Works on a copy, so the board's own record stays as it was shared. This
                     // goes past the game screen straight to the controller, which has to know for
                     // itself that board 0 has been shared and answer false.
                     Record again = *f.board(0).Record;
                     EXPECT_FALSE(Controller::instate->ShareRecord(0, "春曉", again));
                   },
                   1}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- shares kept and sent later

TEST_F(OnlineGame, AShareWhileTheServiceIsDownIsKeptAndSentOnceWhenItAnswers) {
  // Replies scripted for one path are handed out in order: the first upload fails and the next one
  // gets "saved 7". The error stands for a service that was not reached, which is what makes the
  // share worth keeping.
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Error("Couldn't connect to server"));
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 7"));
  ShareOne("李白");
  gc().OnFinishShare();
  app.Step(3);
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_EQ(board(0).OutcomeTxt->text, "連不上排行榜：紀錄存在本機，連上後自動上傳");
  EXPECT_TRUE(gc().RetryBtn->shown());
  ASSERT_EQ(c().waitingShares().shares().size(), 1u);
  EXPECT_NE(Stored("shares").find("李白"), std::string::npos);  // on the device, not only in memory
  app.RunFor(16);  // the next try
  EXPECT_EQ(Uploads(), 2u);
  // The second try has to send the same fields as the first, so the result goes up as it was
  // played, with its name and its time unchanged.
  EXPECT_EQ(Sent(kRecordUploadPath)[1]->form, Sent(kRecordUploadPath)[0]->form);
  EXPECT_EQ(board(0).OutcomeTxt->text, "已上傳：第 1 名");
  EXPECT_FALSE(gc().RetryBtn->shown());
  EXPECT_TRUE(c().waitingShares().empty());
  EXPECT_EQ(Stored("shares").find("李白"), std::string::npos);
  app.RunFor(300);
  EXPECT_EQ(Uploads(), 2u);  // once it is stored it is never sent again
}

TEST_F(OnlineGame, RetrySendsAKeptShareAtOnceAndOnlyOnce) {
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Error("Couldn't connect to server"));
  // The delay of 30 frames keeps the retry open across the checks: after 2 frames the card still
  // says that it is sending, and after 40 more the reply is in. An immediate reply would leave no
  // time in which a second press could do harm.
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 7", 30));
  ShareOne("李白");
  gc().OnFinishShare();
  app.RunFor(1.5);  // the result card is back
  ASSERT_TRUE(gc().RetryBtn->shown());
  app.Tap(gc().RetryBtn);
  gc().OnRetryShare();  // pressed again while the first try runs
  app.Step(2);
  EXPECT_EQ(Uploads(), 2u);
  EXPECT_EQ(board(0).OutcomeTxt->text, "上傳中…");
  app.Step(40);
  EXPECT_EQ(Uploads(), 2u);
  EXPECT_EQ(board(0).OutcomeTxt->text, "已上傳：第 1 名");
}

// kept says whether the share stays in the queue after this reply, and so whether it is sent a
// second time.
struct UploadReplyCase {
  const char* name;
  FakeHttp::Reply reply;
  bool kept;
  const char* outcome;
};
void PrintTo(const UploadReplyCase& c, std::ostream* os) { *os << c.name; }

class UploadReplies : public OnlineGame, public ::testing::WithParamInterface<UploadReplyCase> {};

// An answer from the service is not enough to drop a share: 429 and 503 are kept like a failed
// connection, since a later try may succeed, while 400 is final. The run of 20 s covers one
// automatic retry, so a kept share counts two uploads and a dropped one stays at one.
TEST_P(UploadReplies, KeepWhatMayGoThroughLaterAndDropWhatTheServiceRefuses) {
  const UploadReplyCase& u = GetParam();
  app.http.Script(kRecordUploadPath, u.reply);
  ShareOne("李白");
  gc().OnFinishShare();
  app.Step(3);
  EXPECT_EQ(board(0).OutcomeTxt->text, u.outcome);
  EXPECT_EQ(c().waitingShares().empty(), !u.kept);
  app.RunFor(20);
  EXPECT_EQ(Uploads(), u.kept ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadReplies,
    ::testing::Values(
        UploadReplyCase{"Stored", FakeHttp::Reply::Text("saved 3"), false, "已上傳：第 1 名"},
        UploadReplyCase{"NotReached", FakeHttp::Reply::Error("Couldn't connect to server"), true,
                        "連不上排行榜：紀錄存在本機，連上後自動上傳"},
        UploadReplyCase{"TooManyUploads", FakeHttp::Reply::Refused(429, "too many uploads; try again later"), true,
                        "連不上排行榜：紀錄存在本機，連上後自動上傳"},
        UploadReplyCase{"NotStoredNow", FakeHttp::Reply::Refused(503, "the record could not be stored"), true,
                        "連不上排行榜：紀錄存在本機，連上後自動上傳"},
        UploadReplyCase{"Refused", FakeHttp::Reply::Refused(400, "name is refused"), false,
                        "排行榜沒有收下：HTTP status 400: name is refused"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OnlineGame, SharesKeptByAnEarlierRunAreSentOnTheNextStart) {
  // Plays the part of an earlier run by writing the queue's own stored form into the store. That
  // has to be done before the first scene is loaded, because these shares are expected to go out
  // during the start.
  ShareQueue kept;
  // The fields of Record are given in the order id, name, time, score, level, so this one is 33 s
  // at 100% on level 2, without an id. The second share has the id 4, which must come first in its
  // form.
  kept.Add(PendingShare{"run1-1-0", "春曉", Record{-1, "王維", 33, 100, 2}});
  kept.Add(PendingShare{"run1-2-0", "靜夜思", Record{4, "杜甫", 45, 75, 0}});
  app.store.texts["shares"] = kept.Write();
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 9"));
  RegisterScenes(app.engine());
  app.engine().LoadSceneNow(kFirstScene);
  app.Step(3);
  ASSERT_EQ(Uploads(), 2u);
  EXPECT_EQ(Sent(kRecordUploadPath)[0]->form,
            (std::vector<std::pair<std::string, std::string>>{
                {"poem", "春曉"}, {"time", "33"}, {"score", "100"}, {"playerName", "王維"}, {"level", "2"}}));
  EXPECT_EQ(Sent(kRecordUploadPath)[1]->form.front(), (std::pair<std::string, std::string>{"id", "4"}));
  // Compared with the text of an empty queue and not with "", as the queue still writes its
  // heading when nothing is in it. Both uploads have been answered by now and their shares taken
  // off the device.
  EXPECT_EQ(Stored("shares"), ShareQueue{}.Write());
  app.RunFor(60);
  EXPECT_EQ(Uploads(), 2u);
}

// Two players: the name shared last is offered on both forms; once player 1 has taken it,
// player 2's form is left for player 2's own name.
TEST_F(OnlineGame, PlayerTwoIsNotOfferedTheNamePlayerOneJustGave) {
  const struct {
    const char* first;   // player 1's name as confirmed
    const char* second;  // player 2's field when their form comes
  } cases[] = {{"杜甫", ""}, {"李白", "杜甫"}};
  // Plays two whole games in one fixture, so the stored name and the board's reply are set again
  // in each round. If player 1 keeps the offered name, player 2's field must be empty; if player 1
  // types another one, the stored name is still free and stays offered to player 2.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.first);
    app.store.texts["name"] = "杜甫";
    app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
    Play(2, 0, 0);
    app.Step(3);
    Finish({{20.f, 0}, {25.f, 0}});
    gc().OnShare();
    ASSERT_EQ(board(0).nameInput->text, "杜甫");
    Type(0, k.first);
    gc().OnFinishShare2();
    EXPECT_EQ(gc().nowSharePlayer, 1);
    EXPECT_EQ(board(1).nameInput->text, k.second);
  }
}

TEST_F(OnlineGame, TheNameSharedLastIsOfferedNextTime) {
  app.store.texts["name"] = "杜甫";
  ShareOne("");
  EXPECT_EQ(board(0).nameInput->text, "杜甫");
  Type(0, "李白");
  gc().OnFinishShare();
  // No frame has been run since the confirm and no upload reply is scripted, so the name is stored
  // at the moment of sharing and does not wait for the service.
  EXPECT_EQ(Stored("name"), "李白");
  EXPECT_EQ(c().lastPlayerName(), "李白");
}

// The result card says where the result stands before anything is shared.
struct StandingCase {
  const char* name;
  std::optional<FakeHttp::Reply> board;  // nothing: the query never answers
  float secs;
  int wrongOfFour;
  const char* outcome;
  bool share, retry;
};
void PrintTo(const StandingCase& c, std::ostream* os) { *os << c.name; }

class ResultStanding : public OnlineGame, public ::testing::WithParamInterface<StandingCase> {};

TEST_P(ResultStanding, NamesThePlaceOrWhyThereIsNone) {
  const StandingCase& k = GetParam();
  if (k.board) app.http.Script(kRecordQueryPath, *k.board);
  Play(1, 0, 0);
  app.Step(3);
  Finish({{k.secs, k.wrongOfFour}});
  app.Step();
  EXPECT_EQ(board(0).OutcomeTxt->text, k.outcome);
  EXPECT_EQ(gc().ShareBtn->shown(), k.share);
  EXPECT_EQ(gc().RetryBtn->shown(), k.retry);
}

// With one wrong part of four a result has 75%: at 40 s it goes behind 100% and ahead of 75% at 50
// s, so second. An equal result goes behind the row that was there first. A clean solve at 60 s
// leads a full board of 90% rows although it is slower. Two wrong parts give exactly 50%, which is
// not over the limit, so even an empty board does not take it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultStanding,
    ::testing::Values(
        StandingCase{"FirstOnAnEmptyBoard", FakeHttp::Reply::Text(""), 20, 0, "可登上排行榜第 1 名", true, false},
        StandingCase{"BetweenTwoEntries", FakeHttp::Reply::Text("1|a|30|100&Record&2|b|50|75"), 40, 1,
                     "可登上排行榜第 2 名", true, false},
        StandingCase{"BehindAnEqualResult", FakeHttp::Reply::Text("1|a|40|100"), 40, 0, "可登上排行榜第 2 名", true, false},
        StandingCase{"OutOfAFullBoard", FakeHttp::Reply::Text(FullBoard()), 60, 0, "可登上排行榜第 1 名", true, false},
        StandingCase{"NotInTheTopTen", FakeHttp::Reply::Text(FullBoard()), 60, 1, "未進入前十名", false, false},
        StandingCase{"HalfRightIsNeverRanked", FakeHttp::Reply::Text(""), 20, 2, "正確率須高於 50% 才能上榜", false,
                     false},
        StandingCase{"BoardNotReached", FakeHttp::Reply::Error("Couldn't connect to server"), 20, 0,
                     "連不上排行榜，無法排名", false, true},
        StandingCase{"BoardStillComing", std::nullopt, 20, 0, "正在查詢排行榜…", false, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(OnlineGame, RetryAsksAnUnreachedLeaderboardAgainAndThenOffersTheShare) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Error("Couldn't connect to server"));
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text("1|a|30|100"));
  Play(1, 0, 0);
  app.Step(3);
  Finish({{20.f, 0}});
  app.RunFor(1.5);
  ASSERT_TRUE(gc().RetryBtn->shown());
  ASSERT_FALSE(gc().ShareBtn->shown());
  app.Tap(gc().RetryBtn);
  app.Step(3);
  // The retry sends a fresh query from the result card, long after the set-up that sent the first.
  // The finished result is then ranked on the new list: 20 s beats 30 s at the same rate.
  EXPECT_EQ(Sent(kRecordQueryPath).size(), 2u);
  EXPECT_TRUE(gc().ShareBtn->shown());
  EXPECT_FALSE(gc().RetryBtn->shown());
  EXPECT_EQ(board(0).OutcomeTxt->text, "可登上排行榜第 1 名");
}

TEST(ShareQueueText, KeepsEveryShareThroughItsStoredForm) {
  // The stored form is lines of fields separated by tabs, so a tab or a line break inside a value
  // has to be escaped, and the percent sign along with them. The text "%41 not an escape" checks
  // the way back: it must not be read as an "A". The last share has a date, the others none.
  ShareQueue q;
  const std::vector<PendingShare> shares = {
      {"a-1-0", "春曉", Record{-1, "李白", 75, 100, 0}},
      {"a-1-1", "靜夜思", Record{9, "tab\there 100%", 3725, 51, 2}},
      {"b-7-0", "line\nbreak", Record{0, "%41 not an escape", 0, 0, 1}},
      {"b-7-daily", "春曉", Record{-1, "李白", 75, 100, 0}, "2026-12-25"},
  };
  for (const PendingShare& s : shares) EXPECT_TRUE(q.Add(s));
  // The key alone decides whether a share is already in the queue. This one has another name and
  // time but a known key, so Add answers false and the stored share stays as it was, as the
  // comparison at the end shows.
  EXPECT_FALSE(q.Add(PendingShare{"a-1-0", "春曉", Record{-1, "someone else", 1, 100, 0}}));
  std::vector<std::string> problems;
  const ShareQueue back = ShareQueue::Read(q.Write(), &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(back.shares(), shares);
}

TEST(ShareQueueText, ADailyShareWithoutARealDateIsSkippedAndALineOfAnEarlierBuildReads) {
  // The fields of a line are key, title, id, time, score, level and name, with the date as an
  // optional eighth. An eighth field that is present but empty is refused, so a line for a daily
  // board that lost its date can't pass as a share for the poem's board.
  const std::string text =
      "poem-tiles-shares 1\n"
      "k1\t春曉\t-1\t75\t100\t0\t李白\n"               // seven fields: a poem's board
      "k2\t春曉\t-1\t75\t100\t0\t李白\t2026-02-30\n"  // no such day
      "k3\t春曉\t-1\t75\t100\t0\t李白\t\n"            // an empty date
      "k4\t春曉\t-1\t75\t100\t0\t李白\t2026-12-25\tx\n";  // nine fields
  std::vector<std::string> problems;
  const ShareQueue q = ShareQueue::Read(text, &problems);
  ASSERT_EQ(q.shares().size(), 1u);
  EXPECT_EQ(q.shares()[0].key, "k1");
  EXPECT_EQ(q.shares()[0].date, "");
  EXPECT_EQ(problems.size(), 3u);
}

TEST(ShareQueueText, ALineThatDoesNotReadIsSkippedAndTheRestKept) {
  const std::string good = "k1\t春曉\t-1\t75\t100\t0\t李白";
  // In turn: a time that is not a number, a missing name field, an empty key, a broken escape and
  // an empty name. The bad line stands before the good one, so a reader that stops at the first
  // problem would lose the good share and fail.
  for (const std::string bad : {"k2\t春曉\t-1\tseventy\t100\t0\t杜甫", "k2\t春曉\t-1\t75\t100\t0", "\t春曉\t-1\t75\t100\t0\t杜甫",
                                "k2\t春曉\t-1\t75\t100\t0\t%G1", "k2\t春曉\t-1\t75\t100\t0\t"}) {
    std::vector<std::string> problems;
    const ShareQueue q = ShareQueue::Read("poem-tiles-shares 1\n" + bad + "\n" + good + "\n", &problems);
    ASSERT_EQ(q.shares().size(), 1u) << bad;
    EXPECT_EQ(q.shares()[0].record.playerName, "李白");
    EXPECT_EQ(problems.size(), 1u) << bad;
  }
  std::vector<std::string> problems;
  // An unknown heading refuses the whole text with a single problem, although a readable line
  // follows. An empty text gives an empty queue too; the test does not say whether that counts as
  // a problem.
  EXPECT_TRUE(ShareQueue::Read("not a queue\n" + good + "\n", &problems).empty());
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_TRUE(ShareQueue::Read("", &problems).empty());
}

TEST(ShareQueueText, AFullQueueGivesUpItsOldestShare) {
  ShareQueue q;
  // Fills the queue exactly to its limit, which does not push anything out yet. The next Add does:
  // it still succeeds, drops k0 from the front and hands it back through the second argument, so
  // the caller can tell what was lost.
  for (size_t i = 0; i < ShareQueue::kMaxShares; ++i) q.Add(PendingShare{"k" + std::to_string(i), "春曉", Record{}});
  std::optional<PendingShare> dropped;
  EXPECT_TRUE(q.Add(PendingShare{"last", "春曉", Record{}}, &dropped));
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->key, "k0");
  EXPECT_EQ(q.shares().size(), ShareQueue::kMaxShares);
  EXPECT_EQ(q.shares().back().key, "last");
}

// ---------------------------------------------------------------- the daily board

class DailyShare : public OnlineGame {
 protected:
  static constexpr CivilDate kDay{2026, 12, 25};
  // Today's poem from the first scene, as "Today's poem" starts it, to the end of the set-up's wait.
  void PlayDaily() {
    // Does not go through Play, because a daily game takes its poem and level from the date. The
    // first scene comes first, as the controller has to exist; then the day is fixed, and only
    // then is the game started. With the override set later, the poem would depend on the day the
    // tests are run.
    RegisterScenes(app.engine());
    app.engine().LoadSceneNow(kFirstScene);
    app.Step();
    c().todayOverride = kDay;
    ASSERT_TRUE(c().StartDaily());
    app.Step();
    ASSERT_NE(GameController::instate, nullptr);
    app.Step();
    app.RunFor(3.1);
  }
  std::string Field(const FakeHttp::Sent* s, const std::string& name) {
    for (auto& [k, v] : s->form)
      if (k == name) return v;
    // A marker and not "", so that a field that was not sent differs from one sent empty.
    return "<none>";
  }
};

// Ten rows that a clean solve at 20 s beats (FullBoard's), or ten that beat it.
std::string BoardOfTen(bool beaten) {
  if (beaten) return FullBoard();
  // A clean solve at 20 s has the same 100% as these rows but is slower than their 5 s, so it
  // would be eleventh on a full board and stays out.
  std::string out;
  for (int i = 0; i < 10; ++i) out += (i ? "&Record&" : "") + std::to_string(i) + "|n" + std::to_string(i) + "|5|100";
  return out;
}

struct DailyShareCase {
  const char* name;
  // The two boards are ranked apart from each other, so the cases go through the four
  // combinations. One true flag is enough for the share button to appear.
  bool poemBoardTakesIt, dailyBoardTakesIt;
};
void PrintTo(const DailyShareCase& c, std::ostream* os) { *os << c.name; }
class DailyShareTo : public DailyShare, public ::testing::WithParamInterface<DailyShareCase> {};

TEST_P(DailyShareTo, EachBoardThatTakesTheResultUnderOneName) {
  const DailyShareCase& p = GetParam();
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(BoardOfTen(p.poemBoardTakesIt)));
  // The daily board is either empty or full of better rows, while the poem's board has ten rows in
  // both cases. That is why the daily upload below is expected to go without an id.
  app.http.Script(kDailyQueryPath, FakeHttp::Reply::Text(p.dailyBoardTakesIt ? "" : BoardOfTen(false)));
  app.http.Script(kRecordUploadPath, FakeHttp::Reply::Text("saved 4"));
  app.http.Script(kDailyUploadPath, FakeHttp::Reply::Text("saved 2"));
  PlayDaily();
  ASSERT_EQ(Sent(kDailyQueryPath).size(), 1u);
  EXPECT_EQ(Field(Sent(kDailyQueryPath)[0], "date"), "2026-12-25");
  app.Step(3);
  Finish({{20.f, 0}});
  ASSERT_EQ(gc().ShareBtn->shown(), p.poemBoardTakesIt || p.dailyBoardTakesIt);
  if (!gc().ShareBtn->shown()) {
    EXPECT_EQ(gc().DailyOutcomeTxt->text, "未進今日榜前十");
    return;
  }
  EXPECT_EQ(gc().DailyOutcomeTxt->text, p.dailyBoardTakesIt ? "可登今日榜第 1 名" : "未進今日榜前十");
  gc().OnShare();
  Type(0, "李白");
  // A single confirm serves both boards: the name is typed once and goes to each board that takes
  // the result. The counts below are checked per path, so an upload sent to the wrong board is
  // noticed.
  gc().OnFinishShare();
  gc().OnFinishShare();  // a second tap sends nothing more
  app.Step(3);
  EXPECT_EQ(Uploads(), p.poemBoardTakesIt ? 1u : 0u);
  ASSERT_EQ(Sent(kDailyUploadPath).size(), p.dailyBoardTakesIt ? 1u : 0u);
  if (p.dailyBoardTakesIt) {
    const FakeHttp::Sent* up = Sent(kDailyUploadPath)[0];
    EXPECT_EQ(up->form.back(), (std::pair<std::string, std::string>{"date", "2026-12-25"}));
    EXPECT_EQ(Field(up, "playerName"), "李白");
    // Which poem and level the day brings is worked out from the date, so the expected values are
    // read from the running game instead of being written down here.
    EXPECT_EQ(Field(up, "poem"), gc().player1_.poemName.value_or(""));
    EXPECT_EQ(Field(up, "level"), std::to_string(gc().nowLevel));
    EXPECT_EQ(Field(up, "time"), "20");
    EXPECT_EQ(Field(up, "id"), "<none>") << "an empty board: no place beaten";
    EXPECT_EQ(gc().DailyOutcomeTxt->text, "今日榜：第 1 名");
  }
  app.RunFor(300);
  EXPECT_EQ(Sent(kDailyUploadPath).size(), p.dailyBoardTakesIt ? 1u : 0u) << "sent once";
}

INSTANTIATE_TEST_SUITE_P(Cases, DailyShareTo,
                         ::testing::Values(DailyShareCase{"both boards", true, true},
                                           DailyShareCase{"the daily board alone", false, true},
                                           DailyShareCase{"the poem's board alone", true, false},
                                           DailyShareCase{"neither", false, false}));

TEST_F(DailyShare, AShareKeptWhileTheServiceIsDownGoesToTheDailyBoardOnceItAnswers) {
  // Keeps the poem's board out of reach for this result, so the daily share is the one thing in
  // the queue and no upload to the other path is expected at any point.
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(BoardOfTen(false)));
  app.http.Script(kDailyQueryPath, FakeHttp::Reply::Text(""));
  app.http.Script(kDailyUploadPath, FakeHttp::Reply::Error("Couldn't connect to server"));
  app.http.Script(kDailyUploadPath, FakeHttp::Reply::Text("saved 3"));
  PlayDaily();
  app.Step(3);
  Finish({{20.f, 0}});
  gc().OnShare();
  Type(0, "杜甫");
  gc().OnFinishShare();
  app.Step(3);
  EXPECT_EQ(gc().DailyOutcomeTxt->text, "今日榜：連上後上傳");
  EXPECT_TRUE(gc().RetryBtn->shown());
  ASSERT_EQ(c().waitingShares().shares().size(), 1u);
  EXPECT_EQ(c().waitingShares().shares()[0].date, "2026-12-25");
  // The tab in front shows that the date was written as a field of its own at the end of the
  // share. Without it the retry could not tell the daily board from the poem's.
  EXPECT_NE(Stored("shares").find("\t2026-12-25"), std::string::npos) << "kept on the device with its date";
  app.RunFor(16);
  ASSERT_EQ(Sent(kDailyUploadPath).size(), 2u);
  EXPECT_EQ(Sent(kDailyUploadPath)[1]->form, Sent(kDailyUploadPath)[0]->form);
  EXPECT_EQ(Uploads(), 0u) << "nothing went to the poem's board";
  EXPECT_TRUE(c().waitingShares().empty());
  app.RunFor(300);
  EXPECT_EQ(Sent(kDailyUploadPath).size(), 2u);
}

TEST_F(DailyShare, AnUnreachedDailyBoardIsAskedAgainByRetryAndThenOffered) {
  // The result is not good enough for the poem's board, so nothing is left to share until the
  // daily board answers. That is what makes room for the retry button here; the next test has the
  // opposite case.
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(BoardOfTen(false)));
  app.http.Script(kDailyQueryPath, FakeHttp::Reply::Error("Couldn't connect to server"));
  app.http.Script(kDailyQueryPath, FakeHttp::Reply::Text(""));
  PlayDaily();
  app.Step(3);
  Finish({{20.f, 0}});
  app.Step();
  EXPECT_EQ(gc().DailyOutcomeTxt->text, "連不上今日榜");
  EXPECT_FALSE(gc().ShareBtn->shown());
  EXPECT_TRUE(gc().RetryBtn->shown());
  gc().OnRetryShare();
  app.Step(3);
  EXPECT_EQ(Sent(kDailyQueryPath).size(), 2u);
  EXPECT_EQ(gc().DailyOutcomeTxt->text, "可登今日榜第 1 名");
  EXPECT_TRUE(gc().ShareBtn->shown());
  EXPECT_FALSE(gc().RetryBtn->shown()) << "one button in that place";
}

TEST_F(DailyShare, WhileThePoemsBoardWaitsToBeSharedAnUnreachedDailyBoardOffersNoRetry) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  app.http.Script(kDailyQueryPath, FakeHttp::Reply::Error("Couldn't connect to server"));
  PlayDaily();
  app.Step(3);
  Finish({{20.f, 0}});
  app.Step();
  // The empty poem's board takes the result, so Share is shown and has precedence. Retry would sit
  // in the same place, and so it stays hidden even though the daily board was not reached.
  EXPECT_TRUE(gc().ShareBtn->shown());
  EXPECT_FALSE(gc().RetryBtn->shown());
}

TEST_F(DailyShare, AnOrdinaryGameOfTheSamePoemAsksNoDailyBoard) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  // Plays the first poem through the usual start, not as the daily game. The daily board is tied
  // to the way the game was started: no query, no line on the card and no daily upload, while the
  // poem's own board works as before.
  ASSERT_NO_FATAL_FAILURE(Play(1, 0, 0));
  app.Step(3);
  Finish({{20.f, 0}});
  EXPECT_TRUE(Sent(kDailyQueryPath).empty());
  EXPECT_EQ(gc().DailyOutcomeTxt->text, "");
  gc().OnShare();
  Type(0, "王維");
  gc().OnFinishShare();
  app.Step(3);
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_TRUE(Sent(kDailyUploadPath).empty());
}

TEST_F(OnlineGame, LeavingTheGameEndsItsLeaderboardFetch) {
  Play(1, 0, 0);  // the fetch never answers
  // Makes sure the fetch is open and wanted before the game is left; otherwise a request that was
  // dropped earlier would satisfy the last check.
  ASSERT_EQ(Sent(kRecordQueryPath).size(), 1u);
  ASSERT_FALSE(Sent(kRecordQueryPath)[0]->abandoned());
  gc().Tomenu();
  app.RunFor(3.5);
  ASSERT_EQ(app.engine().sceneName(), "Menu");
  EXPECT_TRUE(Sent(kRecordQueryPath)[0]->abandoned());
}

// ---------------------------------------------------------------- the menu's leaderboard

class LeaderboardScreen : public OnlineGame {
 protected:
  void Open(int poem = 1) {
    // The first scene sets up the controller that later scenes share, so the poem can be chosen
    // there before the menu is loaded. The leaderboard then opens on that poem. LoadScene is
    // followed by two frames, after which the menu's controller is in place.
    RegisterScenes(app.engine());
    app.engine().LoadSceneNow(kFirstScene);
    app.Step();
    Controller::instate->player1_PoemNo = poem;
    app.engine().LoadScene("Menu");
    app.Step(2);
    ASSERT_NE(MenuController::instate, nullptr);
  }
  MenuController& m() { return *MenuController::instate; }
  // Each row as "rank name score time".
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    // Rows of an earlier query may still be found under the parent after they were marked as
    // destroyed, so they are skipped here. TitleTxt is the label that shows the rate.
    for (RatingObjController* r : m().ratingParent->GetComponentsInChildren<RatingObjController>())
      if (!r->element()->destroyed())
        out.push_back(r->noTxt->text + " " + r->NameTxt->text + " " + r->TitleTxt->text + " " + r->TimeTxt->text);
    return out;
  }
  bool EmptyLineShown() { return Named("NoRecordsTxt")->shown(); }
};

TEST_F(LeaderboardScreen, TheLevelButtonsAskAboutThePoemChosenLastAndShowOrderedRows) {
  // The delay of 5 frames leaves the query open right after the tap, so the loading state can be
  // seen before the rows arrive.
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text("3|甲|75|100&Record&7|乙|62|100&Record&5|丙|80|95", 5));
  Open(1);
  app.Tap(Named("MenuBtn"));
  app.RunFor(0.5);
  app.Tap(Named("RatingBtn"));
  // Opening the leaderboard from the pull-out menu also closes that menu.
  EXPECT_FALSE(m().isMenu);
  app.RunFor(1.5);
  ASSERT_EQ(m().nowState, MenuState::RatingSelect);
  app.Tap(Named("RatingNormalBtn"));
  EXPECT_EQ(m().nowState, MenuState::Rating);
  EXPECT_TRUE(m().isloading);
  ASSERT_EQ(Sent(kRecordQueryPath).size(), 1u);
  EXPECT_EQ(Sent(kRecordQueryPath)[0]->form,
            (std::vector<std::pair<std::string, std::string>>{{"P1", "靜夜思"}, {"P2", "靜夜思"}, {"level", "1"}}));
  app.RunFor(1.5);
  EXPECT_FALSE(m().isloading);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1. 乙 100% 01:02", "2. 甲 100% 01:15", "3. 丙 95% 01:20"}));
  EXPECT_FALSE(EmptyLineShown());
  // Names are shown as typed: a name holding "<size=N>" does not resize its row.
  for (RatingObjController* r : m().ratingParent->GetComponentsInChildren<RatingObjController>())
    EXPECT_FALSE(r->NameTxt->richText);
  // The leaderboard button on the leaderboard only closes the pull-out menu.
  m().isMenu = true;
  m().OnRatingSelect();
  EXPECT_EQ(m().nowState, MenuState::Rating);
  EXPECT_FALSE(m().isMenu);
}

TEST_F(LeaderboardScreen, RowsOfTwoListsAreMergedAndTimesWrittenAsMinutesAndSeconds) {
  // The times are chosen around the limits of the format: 5 s needs leading zeros, 599 s is 09:59,
  // 600 s is 10:00, and 3725 s is 62 * 60 + 5 and stays 62:05 without an hour. The rows of the two
  // lists are ranked together, so the second list's 95% leads.
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text("1|a|5|90&Record&2|b|600|90&List&3|c|3725|95&Record&4|d|599|80"));
  Open();
  m().OnRating(0);
  app.Step(2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1. c 95% 62:05", "2. a 90% 00:05", "3. b 90% 10:00", "4. d 80% 09:59"}));
}

// No rows: an empty board says so; a query that failed says the service was not reached
// and offers Retry instead, so the two are never confused.
struct EmptyBoardCase {
  const char* name;
  FakeHttp::Reply reply;
  bool failed;
};
void PrintTo(const EmptyBoardCase& c, std::ostream* os) { *os << c.name; }
class EmptyLeaderboard : public LeaderboardScreen, public ::testing::WithParamInterface<EmptyBoardCase> {};

TEST_P(EmptyLeaderboard, ShowsNoRowsAndSaysWhy) {
  const EmptyBoardCase& e = GetParam();
  // The first reply puts a row on the screen and the second belongs to the query under test.
  // Starting from a filled list shows that old rows are taken away even when the new query fails.
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text("1|old|5|90"));
  app.http.Script(kRecordQueryPath, e.reply);
  Open();
  m().OnRating(0);  // a first query leaves one row
  app.Step(2);
  ASSERT_EQ(Rows().size(), 1u);
  m().OnRating(2);
  app.Step(2);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(m().isloading);
  EXPECT_EQ(EmptyLineShown(), !e.failed);
  EXPECT_EQ(m().ratingErrorObj->shown(), e.failed);
  Label* line = Named(e.failed ? "RatingErrorTxt" : "NoRecordsTxt")->GetComponent<Label>();
  EXPECT_EQ(line->text, e.failed ? "連不上排行榜" : "尚無紀錄");
  // Changes the language while the line is on the screen. It has to follow within a frame, so its
  // text can't be set just once when the reply comes in.
  Controller::instate->lng = Lng::Eng;
  app.Step();
  EXPECT_EQ(line->text, e.failed ? "Could not reach the leaderboard" : "No records yet");
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyLeaderboard,
                         ::testing::Values(EmptyBoardCase{"empty reply", FakeHttp::Reply::Text(""), false},
                                           EmptyBoardCase{"request error", FakeHttp::Reply::Error("timed out"), true},
                                           EmptyBoardCase{"reply that breaks the grammar",
                                                          FakeHttp::Reply::Text("1|a|5|90&Record&broken"), true}));

TEST_F(LeaderboardScreen, RetryAsksAgainAndShowsTheRowsThatCome) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Error("Couldn't connect to server"));
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text("3|甲|75|100"));
  Open();
  m().OnRatingSelect();
  m().OnRating(1);
  app.Step(3);
  ASSERT_TRUE(m().ratingErrorObj->shown());
  // The retry is given no poem or level, so the screen has to remember what it last asked for.
  m().OnRatingRetry();
  app.Step(3);
  ASSERT_EQ(Sent(kRecordQueryPath).size(), 2u);
  EXPECT_EQ(Sent(kRecordQueryPath)[1]->form, Sent(kRecordQueryPath)[0]->form);  // the same poem and level
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1. 甲 100% 01:15"}));
  EXPECT_FALSE(m().ratingErrorObj->shown());
}

// The board names its poem and level, a poem chosen for it leaves the game's choices alone,
// and rows shared from this device stand out.
TEST_F(LeaderboardScreen, SaysWhichPoemAndLevelAndTakesAnotherPoemWithoutTouchingTheGame) {
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text("3|甲|75|100&Record&5|乙|80|95"));
  Open(1);
  m().OnRatingSelect();
  app.RunFor(1);
  EXPECT_EQ(m().ratingPoemTxt->text, "〈靜夜思〉");
  m().OnRatingPoem();
  app.RunFor(1);
  ASSERT_EQ(m().nowState, MenuState::Theme);
  m().OnTheme(3);
  app.RunFor(1);
  ASSERT_EQ(m().nowState, MenuState::poem);
  m().OnPoem(0);
  app.RunFor(1);
  EXPECT_EQ(m().nowState, MenuState::RatingSelect);
  EXPECT_EQ(m().ratingPoemTxt->text, "〈春曉〉");
  // The game's choices are the ones made before.
  EXPECT_EQ(c().theme, 0);
  EXPECT_EQ(c().player1_PoemNo, 1);
  EXPECT_EQ(m().theme, 0);
  m().OnRating(2);
  app.Step(3);
  EXPECT_EQ(Sent(kRecordQueryPath).back()->form,
            (std::vector<std::pair<std::string, std::string>>{{"P1", "春曉"}, {"P2", "春曉"}, {"level", "2"}}));
  EXPECT_EQ(m().ratingHeadTxt->text, "〈春曉〉  困難");
  // Back leaves the leaderboard for where it was opened (the title screen here).
  m().OnBack();
  app.RunFor(1);
  m().OnBack();
  app.RunFor(1);
  EXPECT_EQ(m().nowState, MenuState::Wait);
}

TEST_F(LeaderboardScreen, RowsSharedFromThisDeviceAreMarked) {
  // A share the service took in an earlier run, for 春曉 at Hard.
  ShareQueue own;
  // The shares this device got through are stored in the same form as the waiting ones, under
  // another name. They have to be in the store before Open loads the first scene.
  own.Add(PendingShare{"run-1-0", "春曉", Record{-1, "乙", 80, 95, 2}});
  app.store.texts["own"] = own.Write();
  // The second and third rows have the same name and time and differ in the rate alone, 95 against
  // 90. Just the one that agrees with the stored share in each of these may be marked.
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text("3|甲|75|100&Record&5|乙|80|95&Record&6|乙|80|90"));
  Open(0);
  m().OnRatingSelect();
  m().OnRating(2);
  app.Step(3);
  std::vector<bool> mine;
  for (RatingObjController* r : m().ratingParent->GetComponentsInChildren<RatingObjController>()) {
    mine.push_back(r->isMine);
    EXPECT_EQ(r->MineTxt->element()->shown(), r->isMine);
  }
  EXPECT_EQ(mine, (std::vector<bool>{false, true, false}));  // the same name with another score is not it
}

TEST_F(LeaderboardScreen, TodaysBoardShowsTheDailyRowsOfTodayAndMarksThisDevicesOwn) {
  ShareQueue own;
  own.Add(PendingShare{"run-1-daily", "春曉", Record{-1, "乙", 80, 95, 1}, "2026-12-25"});
  // Its values are exactly those of the first row in the reply, so comparing name, time and rate
  // would mark that row. It has no date, which makes it a share for the poem's board, and the row
  // must stay unmarked.
  own.Add(PendingShare{"run-0-0", "春曉", Record{-1, "甲", 75, 100, 1}});  // the poem's board: not this one's
  app.store.texts["own"] = own.Write();
  app.http.Script(kDailyQueryPath, FakeHttp::Reply::Text("3|甲|75|100&Record&5|乙|80|95"));
  Open(0);
  Controller::instate->todayOverride = CivilDate{2026, 12, 25};
  // Asked after the day is fixed, since the expected heading is built from the poem and level that
  // belong to that day.
  const Controller::DailyGame today = *Controller::instate->TodaysPoem();
  m().OnRatingSelect();
  app.RunFor(1.5);
  ASSERT_NE(Named("TodayBoardBtn"), nullptr);
  app.Tap(Named("TodayBoardBtn"));
  EXPECT_EQ(m().nowState, MenuState::Rating);
  ASSERT_EQ(Sent(kDailyQueryPath).size(), 1u);
  EXPECT_TRUE(Sent(kRecordQueryPath).empty());
  EXPECT_EQ(Sent(kDailyQueryPath)[0]->form, (std::vector<std::pair<std::string, std::string>>{{"date", "2026-12-25"}}));
  app.RunFor(1.5);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1. 甲 100% 01:15", "2. 乙 95% 01:20"}));
  std::vector<bool> mine;
  for (RatingObjController* r : m().ratingParent->GetComponentsInChildren<RatingObjController>()) mine.push_back(r->isMine);
  EXPECT_EQ(mine, (std::vector<bool>{false, true}));
  // Indexed by level, from 0 to 2.
  static const char* kLevels[] = {"簡單", "普通", "困難"};
  EXPECT_EQ(m().ratingHeadTxt->text, "今日榜 2026-12-25  〈" + today.poem.title + "〉  " + kLevels[today.level]);
  // A level button afterwards asks about the screen's poem again.
  app.http.Script(kRecordQueryPath, FakeHttp::Reply::Text(""));
  m().OnRating(0);
  // The request goes out within the call itself, so it is counted without running a frame.
  EXPECT_EQ(Sent(kRecordQueryPath).size(), 1u);
  EXPECT_FALSE(m().ratingDaily);
}

TEST_F(LeaderboardScreen, ALaterQueryEndsTheOneStillWaiting) {
  // No reply is scripted, so both queries stay open until the test answers them by hand.
  Open();
  m().OnRating(0);
  app.Step(2);
  m().OnRating(2);
  app.Step();
  auto sent = Sent(kRecordQueryPath);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0]->abandoned());
  EXPECT_TRUE(m().isloading);
  // Turns a pointer from Sent back into the request's place in app.http.sent, which is what Answer
  // takes. This works while no request has been added since the pointers were fetched.
  auto index = [&](const FakeHttp::Sent* x) { return static_cast<size_t>(x - app.http.sent.data()); };
  // The later query is answered first and the earlier one after it. If the old reply were still
  // taken, its 99% would show up on the screen, either beside the new row or in its place.
  app.http.Answer(index(sent[1]), "9|late|30|70");
  app.http.Answer(index(sent[0]), "8|early|30|99");  // nobody is listening any more
  app.Step(2);
  EXPECT_EQ(Rows(), std::vector<std::string>{"1. late 70% 00:30"});
  EXPECT_FALSE(m().isloading);
}

// ---------------------------------------------------------------- version check

TEST(VersionReply, NamesTheStoreLinkOnlyForANewerVersion) {
  // The reply holds the iOS version, the Android version and then the two links in the same order;
  // "1.0,0.7,a,b" is newer than 0.8 for iOS and not for Android. A version equal to the device's
  // gives no link. That case depends on precision: 0.9f is slightly below the double 0.9, so
  // comparing the two as double would call it newer. Missing fields or a version that is not a
  // number give no link either.
  const struct {
    const char* reply;
    const char* device;
    float ver;
    std::optional<std::string> link;
  } cases[] = {
      {"0.9,0.9,https://apple.example/app,https://play.example/app", "Android", 0.8f, "https://play.example/app"},
      {"0.9,0.9,https://apple.example/app,https://play.example/app", "IOS", 0.8f, "https://apple.example/app"},
      {"0.9,0.9,https://apple.example/app,https://play.example/app", "Android", 0.9f, std::nullopt},
      {"1.0,0.7,a,b", "Android", 0.8f, std::nullopt},
      {"1.0,0.7,a,b", "IOS", 0.8f, "a"},
      {"0.9,0.9,a", "Android", 0.8f, std::nullopt},
      {"0.9,new,a,b", "Android", 0.8f, std::nullopt},
      {"0.9, 1.5 ,a,b\n", "Android", 0.8f, "b"},
      {"", "Android", 0.8f, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NewerVersionLink(c.reply, c.device, c.ver), c.link) << c.reply << " " << c.device;
}

class VersionCheck : public ::testing::Test {
 protected:
  void Start(const FakeHttp::Reply& reply, Lng lng = Lng::Chs) {
    AppSettings::Current() = AppSettings{};
    AppSettings::Current().serviceUrl = "http://127.0.0.1:9";
    // The language is put into the preferences before the first scene is loaded, so the notice is
    // in that language from the start.
    app.prefs.SetInt("Lng", static_cast<int>(lng));
    app.http.Script(kVersionPath, reply);
    RegisterScenes(app.engine());
    app.engine().LoadSceneNow(kFirstScene);
    app.Step(3);
  }
  VersionController& vc() { return *VersionController::instate; }
  HeadlessApp app;
  fixtures::SettingsGuard settings;
};

TEST_F(VersionCheck, ANewerVersionShowsTheNoticeOverEveryLaterSceneAndOpensTheStore) {
  Start(FakeHttp::Reply::Text("0.9,0.9,https://apple.example/app,https://play.example/app"), Lng::Eng);
  ASSERT_EQ(app.http.sent.size(), 1u);
  EXPECT_EQ(app.http.sent[0].method, HttpMethod::Get);
  EXPECT_EQ(app.http.sent[0].url, "http://127.0.0.1:9/App/Version.php");
  ASSERT_TRUE(vc().VersionPanel->shown());
  // The wording is checked in both languages across these tests: English here and Chinese in the
  // next one.
  EXPECT_EQ(vc().msgTxt->text, "Please download the new version before continuing");
  EXPECT_EQ(vc().storeTxt->text, "Go to App Store");
  app.RunFor(7);  // the opening ends and the menu is loaded
  ASSERT_EQ(app.engine().sceneName(), "Menu");
  EXPECT_TRUE(vc().VersionPanel->ActiveInHierarchy());
  // The notice is on top of the menu: a press anywhere lands on it.
  app.engine().UpdateLayout();
  Element* hit = app.engine().HitTest({0, 0});
  ASSERT_NE(hit, nullptr);
  bool inNotice = false;
  // The press may land on a child of the panel, such as its background, so the check climbs
  // through the parents instead of comparing the hit element alone.
  for (Element* e = hit; e; e = e->parent()) inNotice |= e == vc().VersionPanel;
  EXPECT_TRUE(inNotice) << hit->name();
  app.Tap(vc().VersionPanel->Find("StoreBtn"));
  // The link opened is the second of the two, the one for Android, so that is the device the
  // headless back end reports.
  EXPECT_EQ(app.links.opened, std::vector<std::string>{"https://play.example/app"});
}

TEST_F(VersionCheck, TheSameVersionAFailureOrANonWebLinkOpensNothing) {
  // 0.8 does not count as newer, while 0.9 did in the test above. The labels have their texts even
  // though the panel stays hidden.
  Start(FakeHttp::Reply::Text("0.8,0.8,https://a.example,https://b.example"));
  EXPECT_FALSE(vc().VersionPanel->shown());
  EXPECT_EQ(vc().msgTxt->text, "請下載再新版本再繼續");
  EXPECT_EQ(vc().storeTxt->text, "往應用程式商店");
}

TEST_F(VersionCheck, ARequestErrorShowsNothing) {
  Start(FakeHttp::Reply::Error("connection refused"));
  EXPECT_FALSE(vc().VersionPanel->shown());
}

TEST_F(VersionCheck, AStoreLinkThatIsNotAWebAddressIsNotOpened) {
  // The version is newer, so the notice appears whatever the link looks like; the link is looked
  // at when the button is pressed. It is then left unopened and the log says so.
  Start(FakeHttp::Reply::Text("9,9,x,intent://evil#Intent;end"));
  ASSERT_TRUE(vc().VersionPanel->shown());
  vc().OnLink();
  EXPECT_TRUE(app.links.opened.empty());
  EXPECT_TRUE(app.log.Contains("not opened"));
  for (const char* l : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "https://", "https://a b"})
    EXPECT_FALSE(IsWebLink(l)) << l;
  for (const char* l : {"https://play.example/app", "HTTP://127.0.0.1/x"}) EXPECT_TRUE(IsWebLink(l)) << l;
}

}  // namespace
}  // namespace pt
