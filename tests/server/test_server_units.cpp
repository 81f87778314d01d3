// The service's pure parts (form parser, upload checks, rate limit, settings)
// and its request handling over a real SQLite database.
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio.hpp>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "config.h"
#include "form.h"
#include "records.h"
#include "service.h"
#include "store.h"
#include "text/read_file.h"
#include "titles.h"
#include "poems/daily.h"
#include "poems/poem_library.h"

namespace {

using namespace pts;

// ---- Form parser ----

struct FormCase {
  // Each row of the tables below carries its own label, so a failure names the case in words
  // instead of only the index that gtest gives it.
  const char* label;
  std::string body;
  bool ok;
  std::vector<std::pair<std::string, std::string>> fields;
};
// gtest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of FormCase.
// Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

class FormParser : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormParser, DecodesFieldsOrRefusesTheBody) {
  const FormCase& c = GetParam();
  std::string error;
  std::optional<Form> form = ParseForm(c.body, &error);
  // The expected and actual outcome are compared first, with the parser's own reason as the
  // message. A body refused by mistake therefore says why before anything touches the form.
  ASSERT_EQ(form.has_value(), c.ok) << error;
  if (!form) {
    // A refusal has to fill in the error text. The return after this keeps the checks below from
    // dereferencing an empty optional.
    EXPECT_FALSE(error.empty());
    return;
  }
  // The loop below only looks up the names it expects, so an extra field would slip past it. The
  // count catches that: "&&a=1&" splits into four pieces, yet must give exactly one field.
  EXPECT_EQ(form->fields.size(), c.fields.size());
  for (const auto& [k, v] : c.fields) EXPECT_EQ(form->Get(k), v) << k;
}

// Field names are compared after decoding: %6c is "l", so "level=1&%6cevel=2" gives level twice
// and the whole body is refused rather than one of the values winning. The decoded name in
// "%50%31=x" is found as P1 for the same reason. An escape needs two hex digits, so both "%4" at
// the end and "%G1" refuse the body.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FormParser,
    ::testing::Values(
        FormCase{"plain fields", "a=1&b=2", true, {{"a", "1"}, {"b", "2"}}},
        FormCase{"plus is a space and percent escapes are bytes", "n=a+b%20c%E6%9D%8E", true, {{"n", "a b c\xE6\x9D\x8E"}}},
        FormCase{"escaped ampersand and equals stay inside the value", "n=%26x%3Dy", true, {{"n", "&x=y"}}},
        FormCase{"empty pieces are skipped", "&&a=1&", true, {{"a", "1"}}},
        FormCase{"a name without equals has an empty value", "a&b=", true, {{"a", ""}, {"b", ""}}},
        FormCase{"empty body", "", true, {}},
        FormCase{"escape cut short at the end", "a=%4", false, {}},
        FormCase{"escape with a non-hex digit", "a=%G1", false, {}},
        FormCase{"escaped name decoded too", "%50%31=x", true, {{"P1", "x"}}},
        FormCase{"field given twice", "a=1&a=2", false, {}},
        FormCase{"same field twice once escaped", "level=1&%6cevel=2", false, {}}));

// ---- Upload checks ----

const Titles kTitles = {"靜夜思", "春曉"};

struct UploadCase {
  const char* label;
  // The body is a complete form body, still percent-escaped, so each case passes through ParseForm
  // on its way to CheckUpload.
  std::string body;
  std::string refusal;  // empty: accepted
};
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.label; }

class UploadChecks : public ::testing::TestWithParam<UploadCase> {};

TEST_P(UploadChecks, AcceptOnlyWellFormedRecordsOfKnownPoems) {
  const UploadCase& c = GetParam();
  std::optional<Form> form = ParseForm(c.body, nullptr);
  // The bodies in this table must all parse, bad UTF-8 and control bytes included. What is refused
  // here is therefore refused by CheckUpload, and the assertion also guards the dereference in the
  // next step.
  ASSERT_TRUE(form);
  std::variant<Upload, Refusal> r = CheckUpload(*form, kTitles);
  if (c.refusal.empty()) {
    // When an accepted case is refused, the streamed reason tells which rule refused it. The
    // message is evaluated only on failure, when the variant does hold a Refusal.
    ASSERT_TRUE(std::holds_alternative<Upload>(r)) << std::get<Refusal>(r).reason;
  } else {
    ASSERT_TRUE(std::holds_alternative<Refusal>(r));
    // Only a fragment is matched, usually the field's name, so the wording may change as long as
    // the reason still points at the right field or rule.
    EXPECT_NE(std::get<Refusal>(r).reason.find(c.refusal), std::string::npos) << std::get<Refusal>(r).reason;
    // A reason must fit on one line even when the refused value itself contains a newline, as in
    // the cases with %0A in the name or the id.
    EXPECT_EQ(std::get<Refusal>(r).reason.find('\n'), std::string::npos);
  }
}

// 靜夜思 = %E9%9D%9C%E5%A4%9C%E6%80%9D, 李白 = %E6%9D%8E%E7%99%BD
#define POEM "poem=%E9%9D%9C%E5%A4%9C%E6%80%9D"
// Limits are tested on both sides: time 86400 passes and 86401 fails, sixteen characters pass and
// seventeen fail. The sixteen are three bytes each, 48 bytes in all, so the length is counted in
// characters. "score=+9" decodes to a space and a 9, which is not a plain number. The twenty-digit
// time does not fit in 64 bits and must be refused, not wrapped. %C0%AF is a two-byte spelling of
// "/", and %ED%A0%80 spells the surrogate U+D800; neither is valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Uploads, UploadChecks,
    ::testing::Values(
        UploadCase{"full record in the game's order", "id=3&" POEM "&time=75&score=100&playerName=%E6%9D%8E%E7%99%BD&level=2", ""},
        UploadCase{"no id and fields in another order", "level=0&playerName=Tom&score=0&time=0&" POEM, ""},
        UploadCase{"unknown fields are ignored", POEM "&time=1&score=1&playerName=a&level=1&extra=x", ""},
        UploadCase{"longest time and sixteen characters",
                   POEM "&time=86400&score=51&level=1&playerName=%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E"
                        "%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E%E6%9D%8E",
                   ""},
        UploadCase{"unknown poem", "poem=Nope&time=1&score=1&playerName=a&level=1", "poem"},
        UploadCase{"title with the author is not a title", POEM "%E3%80%80%E6%9D%8E%E7%99%BD&time=1&score=1&playerName=a&level=1", "poem"},
        UploadCase{"level 3", POEM "&time=1&score=1&playerName=a&level=3", "level"},
        UploadCase{"level not a number", POEM "&time=1&score=1&playerName=a&level=x", "level"},
        UploadCase{"score over 100", POEM "&time=1&score=101&playerName=a&level=1", "score"},
        UploadCase{"negative score", POEM "&time=1&score=-1&playerName=a&level=1", "score"},
        UploadCase{"fractional score", POEM "&time=1&score=9.5&playerName=a&level=1", "score"},
        UploadCase{"score with a space", POEM "&time=1&score=+9&playerName=a&level=1", "score"},
        UploadCase{"time over a day", POEM "&time=86401&score=1&playerName=a&level=1", "time"},
        UploadCase{"huge time", POEM "&time=99999999999999999999&score=1&playerName=a&level=1", "time"},
        UploadCase{"missing poem", "time=1&score=1&playerName=a&level=1", "missing field poem"},
        UploadCase{"missing level", POEM "&time=1&score=1&playerName=a", "missing field level"},
        UploadCase{"missing name", POEM "&time=1&score=1&level=1", "missing field playerName"},
        UploadCase{"empty name", POEM "&time=1&score=1&playerName=&level=1", "empty"},
        UploadCase{"seventeen characters", POEM "&time=1&score=1&level=1&playerName=abcdefghijklmnopq", "longer"},
        UploadCase{"name not UTF-8", POEM "&time=1&score=1&level=1&playerName=%FF%FE", "UTF-8"},
        UploadCase{"overlong UTF-8", POEM "&time=1&score=1&level=1&playerName=%C0%AF", "UTF-8"},
        UploadCase{"UTF-16 surrogate in UTF-8", POEM "&time=1&score=1&level=1&playerName=%ED%A0%80", "UTF-8"},
        UploadCase{"bar in the name", POEM "&time=1&score=1&level=1&playerName=a%7Cb", "forbidden"},
        UploadCase{"newline in the name", POEM "&time=1&score=1&level=1&playerName=a%0Ab", "forbidden"},
        UploadCase{"forbidden word", POEM "&time=1&score=1&level=1&playerName=Glass", "forbidden"},
        UploadCase{"reply marker in the name", POEM "&time=1&score=1&level=1&playerName=%26List%26", "forbidden"},
        UploadCase{"overlong id", POEM "&time=1&score=1&level=1&playerName=a&id=012345678901234567890123456789012", "id"},
        UploadCase{"tab in the id", POEM "&time=1&score=1&level=1&playerName=a&id=a%09b", "control"},
        UploadCase{"newline in the id", POEM "&time=1&score=1&level=1&playerName=a&id=a%0Ab", "control"},
        UploadCase{"NUL in the id", POEM "&time=1&score=1&level=1&playerName=a&id=a%00b", "control"},
        UploadCase{"DEL in the id", POEM "&time=1&score=1&level=1&playerName=a&id=a%7Fb", "control"},
        UploadCase{"id with letters, digits and a dash", POEM "&time=1&score=1&level=1&playerName=a&id=Ab-9", ""}));
#undef POEM

// The id is text, not a number: "07" has to come back with its zero, where a pass through an
// integer would turn it into "7".
TEST(UploadChecks, KeepTheIdExactlyAsSent) {
  std::optional<Form> form = ParseForm("id=07&poem=a&time=1&score=2&playerName=n&level=1", nullptr);
  std::variant<Upload, Refusal> r = CheckUpload(*form, {"a"});
  ASSERT_TRUE(std::holds_alternative<Upload>(r));
  EXPECT_EQ(std::get<Upload>(r).clientId, "07");
  std::variant<Upload, Refusal> none = CheckUpload(*ParseForm("poem=a&time=1&score=2&playerName=n&level=1", nullptr), {"a"});
  // A missing id stays an empty optional, distinct from an id that was sent. If the upload were
  // refused, std::get would throw and fail the test that way.
  EXPECT_FALSE(std::get<Upload>(none).clientId.has_value());
}

// ---- Daily upload checks ----

// Five poems; the daily rule picks among them by date alone.
const Titles kDailyTitles = {"A", "B", "C", "D", "E"};
// The checks take the server's date as an argument, so these tests hand in a fixed day and give
// the same result whenever they run.
constexpr pt::CivilDate kServerDay{2026, 12, 25};

// The shift goes through a plain day count, so month and year ends need no special care: 365 days
// before 2026-12-25 comes out as 2025-12-25.
pt::CivilDate DayFrom(const pt::CivilDate& d, int days) { return pt::CivilFromDays(pt::DaysFromCivil(d) + days); }

// The name and score go into the body as given, so a caller can pass "a%7Cb" already escaped or a
// score out of range. The date must stay the first field, since a later test cuts it off at the
// first ampersand.
std::string DailyForm(const pt::CivilDate& day, const std::string& poem, int level, const std::string& name = "Li",
                      const std::string& score = "90") {
  return "date=" + pt::FormatCivilDate(day) + "&poem=" + poem + "&level=" + std::to_string(level) + "&time=40&score=" + score +
         "&playerName=" + name;
}

std::variant<Upload, Refusal> CheckDaily(const std::string& body, const Titles& titles = kDailyTitles) {
  std::optional<Form> form = ParseForm(body, nullptr);
  // gtest's ASSERT macros need a function returning void, so this helper can only EXPECT. After a
  // failed parse it carries on with an empty form instead of dereferencing nothing.
  EXPECT_TRUE(form) << body;
  return CheckDailyUpload(form.value_or(Form{}), titles, kServerDay);
}

TEST(DailyUploadChecks, TakeExactlyTheDatesPoemAndLevelFromADayBeforeToADayAfter) {
  // For each of the three dates all fifteen pairs of five poems and three levels are tried.
  // Counting the accepted ones shows both that the right pair passes and that no other does.
  for (int offset = -1; offset <= 1; ++offset) {
    const pt::CivilDate day = DayFrom(kServerDay, offset);
    int accepted = 0;
    for (const std::string& poem : kDailyTitles.catalogue()) {
      for (int level = 0; level < 3; ++level) {
        std::variant<Upload, Refusal> r = CheckDaily(DailyForm(day, poem, level));
        // get_if gives a null pointer for a refusal, so one step both picks the branch and reaches
        // the upload.
        if (const Upload* u = std::get_if<Upload>(&r)) {
          ++accepted;
          // The accepted upload carries its date as text in the same form the request used, and
          // that text is what the daily board is later looked up by.
          EXPECT_EQ(u->day, pt::FormatCivilDate(day));
          EXPECT_EQ(u->poem, poem);
          EXPECT_EQ(u->level, level);
        } else {
          const std::string& why = std::get<Refusal>(r).reason;
          // When poem and level are both wrong either may be named first. The test accepts both
          // reasons and so does not fix the order of the two checks.
          EXPECT_TRUE(why.find("daily poem") != std::string::npos || why.find("daily level") != std::string::npos) << why;
        }
      }
    }
    EXPECT_EQ(accepted, 1) << "one poem and level a date, at offset " << offset;
  }
}

// The daily pick is an index, so a title's position matters. In the reversed list index 0 is "E"
// instead of "A", and only index 2, "C", keeps its title. A server with the right titles in the
// wrong order would thus refuse proper uploads.
TEST(DailyUploadChecks, FollowTheCatalogueOrderNotJustItsTitles) {
  // The same titles in another order make another catalogue, so some date's poem changes.
  const Titles reversed = {"E", "D", "C", "B", "A"};
  bool differs = false;
  for (int offset = -1; offset <= 1; ++offset) {
    const pt::CivilDate day = DayFrom(kServerDay, offset);
    // The count passed here must equal the size of kDailyTitles, or the index would belong to a
    // catalogue other than the one CheckDaily uses.
    const pt::DailyPick pick = *pt::PickDaily(day, 5);
    const std::string poem = kDailyTitles.catalogue()[pick.index];
    EXPECT_TRUE(std::holds_alternative<Upload>(CheckDaily(DailyForm(day, poem, pick.level))));
    // One changed day out of the three is enough, because a pick of index 2 gives the same poem in
    // both orders. Once differs is true the reversed check is no longer run.
    differs = differs || std::holds_alternative<Refusal>(CheckDaily(DailyForm(day, poem, pick.level), reversed));
  }
  EXPECT_TRUE(differs);
}

TEST(DailyUploadChecks, RefuseWhatAPoemsUploadRefusesAndABadOrFarDate) {
  const pt::DailyPick pick = *pt::PickDaily(kServerDay, 5);
  const std::string poem = kDailyTitles.catalogue()[pick.index];
  const std::string good = DailyForm(kServerDay, poem, pick.level);
  // The unchanged body has to be accepted first. Otherwise the cases built from it could be
  // refused for a reason they share instead of the one change each of them makes.
  ASSERT_TRUE(std::holds_alternative<Upload>(CheckDaily(good)));
  struct Case {
    const char* label;
    std::string body;
    const char* refusal;
  };
  // The body is right for its own date in every other respect, so only the distance from the
  // server's day can refuse it. With the server day's poem a refusal might come from the poem
  // instead.
  const auto far = [&](int days) {
    const pt::CivilDate d = DayFrom(kServerDay, days);
    const pt::DailyPick p = *pt::PickDaily(d, 5);
    return DailyForm(d, kDailyTitles.catalogue()[p.index], p.level);  // that date's own poem
  };
  // Cutting at the first ampersand removes the date field, and the date cases put another one in
  // its place. An unknown poem and level 3 must get the general reasons, not the ones about the
  // daily poem or level, so the player learns what is really wrong.
  const Case cases[] = {
      {"no date", good.substr(good.find('&') + 1), "missing field date"},
      {"a date that is no day", "date=2026-02-30" + good.substr(good.find('&')), "date must be"},
      {"a date without its zeros", "date=2026-12-5" + good.substr(good.find('&')), "date must be"},
      {"two days back", far(-2), "more than a day"},
      {"two days ahead", far(2), "more than a day"},
      {"a year back", far(-365), "more than a day"},
      {"a forbidden name", DailyForm(kServerDay, poem, pick.level, "Glass"), "forbidden"},
      {"a name with a bar", DailyForm(kServerDay, poem, pick.level, "a%7Cb"), "forbidden"},
      {"an empty name", DailyForm(kServerDay, poem, pick.level, ""), "empty"},
      {"an unknown poem", DailyForm(kServerDay, "Z", pick.level), "poem is not a known title"},
      {"a level out of range", DailyForm(kServerDay, poem, 3), "level must be"},
      {"score over 100", DailyForm(kServerDay, poem, pick.level, "Li", "101"), "score"},
  };
  for (const Case& c : cases) {
    std::variant<Upload, Refusal> r = CheckDaily(c.body);
    // The assertion stops the test before std::get would throw on an accepted upload. The label is
    // streamed because a plain loop, unlike a parameterized test, does not say which case failed.
    ASSERT_TRUE(std::holds_alternative<Refusal>(r)) << c.label;
    EXPECT_NE(std::get<Refusal>(r).reason.find(c.refusal), std::string::npos) << c.label << ": " << std::get<Refusal>(r).reason;
  }
}

// ---- Rate limit ----

TEST(RateLimiter, LetsABurstThroughThenAsksToWaitForTheNextToken) {
  // The arguments are tokens a minute and the size of a full bucket. Take returns 0 when the
  // request may pass, otherwise the whole seconds to wait.
  RateLimiter limiter(60, 3);  // one a second
  // The time is passed to Take, so the test moves the clock by adding to t0 and never has to
  // sleep.
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("1.2.3.4", t0), 0) << i;
  EXPECT_EQ(limiter.Take("1.2.3.4", t0), 1);
  EXPECT_EQ(limiter.Take("5.6.7.8", t0), 0) << "another address has its own bucket";
  EXPECT_EQ(limiter.Take("1.2.3.4", t0 + std::chrono::milliseconds(1100)), 0);
  // After 1.1 seconds the empty bucket holds 1.1 tokens. The call before took one, leaving 0.1, so
  // 0.9 seconds are missing and the answer is rounded up to 1. Rounding down would tell the caller
  // to retry at once.
  EXPECT_EQ(limiter.Take("1.2.3.4", t0 + std::chrono::milliseconds(1100)), 1);
  RateLimiter slow(6, 1);  // one every ten seconds
  EXPECT_EQ(slow.Take("a", t0), 0);
  // At six a minute a token takes ten seconds. Three seconds bring 0.3 of one, and the missing 0.7
  // takes seven more.
  EXPECT_EQ(slow.Take("a", t0 + std::chrono::seconds(3)), 7);
}

// ---- Settings ----

struct Args {
  // The words after the program's name, which Parse puts in front itself.
  std::vector<std::string> argv;
  // Entries have the form NAME=value. They are handed to the parser explicitly, so a test states
  // its environment instead of changing that of the process.
  std::vector<std::string> env;
  // The arrays hold pointers into this object's strings. Callers build a temporary Args and read
  // the result after it is gone, so a ParseResult must not keep pointers into them.
  ParseResult Parse() const {
    std::vector<const char*> a = {"poem-tiles-server"};
    for (const auto& s : argv) a.push_back(s.c_str());
    std::vector<const char*> e;
    for (const auto& s : env) e.push_back(s.c_str());
    // Like the environment a process receives, the list ends with a null pointer; the parser is
    // given no count for it.
    e.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(a.size()), a.data(), e.data());
  }
};

TEST(Settings, FlagsWinOverTheEnvironmentWhichWinsOverTheSettingsFile) {
  const std::string file = testing::TempDir() + "/server-settings.ini";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Parse reads it.
  std::ofstream(file) << "# comment\nthreads = 3\nrate-limit = 7\nversion-reply = 0.9,1.0,https://a,https://b\n";
  // Each setting shows one step of the order: threads is 3 in the file and 5 as a flag, rate-limit
  // is 7 in the file and 9 in the environment, and version-reply stands only in the file. Its
  // commas must not split the value.
  ParseResult r = Args{{"--settings", file, "--threads", "5"}, {"POEM_TILES_SERVER_RATE_LIMIT=9"}}.Parse();
  ASSERT_TRUE(r.config) << r.message;
  EXPECT_EQ(r.config->threads, 5);
  EXPECT_EQ(r.config->rateLimit, 9);
  EXPECT_EQ(r.config->versionReply, "0.9,1.0,https://a,https://b");
}

TEST(Settings, MetricsAndLogFormatAreOffAndTextUnlessGiven) {
  ParseResult off = Args{{}, {}}.Parse();
  ASSERT_TRUE(off.config) << off.message;
  // An empty host is what says that no metrics address was given; there is no separate switch for
  // it.
  EXPECT_TRUE(off.config->metricsHost.empty());
  EXPECT_FALSE(off.config->jsonLog);
  ParseResult on = Args{{"--metrics-listen", "[::1]:9100"}, {"POEM_TILES_SERVER_LOG_FORMAT=json"}}.Parse();
  ASSERT_TRUE(on.config) << on.message;
  // The brackets only keep the colons of an IPv6 address apart from the one before the port, so
  // the stored host is "::1" without them.
  EXPECT_EQ(on.config->metricsHost, "::1");
  EXPECT_EQ(on.config->metricsPort, 9100);
  EXPECT_TRUE(on.config->jsonLog);
}

TEST(Settings, ListenAndAdminWordsAreRead) {
  // A value may follow its flag as the next word or after an equals sign. The word "admin" ends up
  // outside the list: config->admin holds just the command and its arguments.
  ParseResult r = Args{{"--listen", "0.0.0.0:9000", "--data=/tmp/x", "admin", "list", "靜夜思", "1"}, {}}.Parse();
  ASSERT_TRUE(r.config) << r.message;
  EXPECT_EQ(r.config->listenHost, "0.0.0.0");
  EXPECT_EQ(r.config->listenPort, 9000);
  EXPECT_EQ(r.config->dataDir, "/tmp/x");
  EXPECT_EQ(r.config->admin, (std::vector<std::string>{"list", "靜夜思", "1"}));
}

struct BadArgs {
  const char* label;
  std::vector<std::string> argv;
};
void PrintTo(const BadArgs& c, std::ostream* os) { *os << c.label; }
class BadSettings : public ::testing::TestWithParam<BadArgs> {};

TEST_P(BadSettings, AreRefusedWithAMessage) {
  ParseResult r = Args{GetParam().argv, {}}.Parse();
  // A refusal has three marks, and a caller may rely on each: no config, an exit code other than
  // 0, and a message to show.
  EXPECT_FALSE(r.config);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_FALSE(r.message.empty());
}

// Port 70000 is above 65535, the highest there is. The version reply needs exactly four fields
// beginning with a number, so "0.9,0.9,x" falls one short and "new,0.9,x,y" fails at its first
// field.
INSTANTIATE_TEST_SUITE_P(
    Args, BadSettings,
    ::testing::Values(BadArgs{"unknown flag", {"--nope"}}, BadArgs{"port out of range", {"--listen", "1.2.3.4:70000"}},
                      BadArgs{"listen without port", {"--listen", "localhost"}},
                      BadArgs{"version reply with three fields", {"--version-reply", "0.9,0.9,x"}},
                      BadArgs{"version reply without a number", {"--version-reply", "new,0.9,x,y"}},
                      BadArgs{"cert without key", {"--cert", "c.pem"}},
                      BadArgs{"database that is not PostgreSQL", {"--db", "mysql://x"}},
                      BadArgs{"negative rate", {"--rate-limit", "-1"}},
                      BadArgs{"log format that is neither text nor json", {"--log-format", "xml"}},
                      BadArgs{"metrics address without port", {"--metrics-listen", "127.0.0.1"}},
                      BadArgs{"flag without its value", {"--threads"}}));

struct SwitchCase {
  const char* label;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  const char* file;  // settings file text, or nullptr for none
  std::optional<bool> trustProxy;  // nullopt: refused
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.label; }
class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, TakeTheirValueFromFlagsEnvironmentAndFile) {
  const SwitchCase& c = GetParam();
  std::vector<std::string> argv = c.argv;
  if (c.file) {
    // One file a case: ctest runs the cases at once.
    const std::string path = testing::TempDir() + "/server-switches-" + std::to_string(::getpid()) + ".ini";
    std::ofstream(path) << c.file;
    // The settings file is named ahead of the case's own flags, so both stand on one command line
    // as an operator would write them.
    argv.insert(argv.begin(), {"--settings", path});
  }
  ParseResult r = Args{argv, c.env}.Parse();
  // Both sides are compared as "has a value", so a refusal that was expected and one that was not
  // are told apart before config is used.
  ASSERT_EQ(r.config.has_value(), c.trustProxy.has_value()) << r.message;
  if (r.config) {
    EXPECT_EQ(r.config->trustProxy, *c.trustProxy);
  } else {
    // The message has to name the setting, because the bad value may come from the environment or
    // a file and not from the command line in front of the operator.
    EXPECT_NE(r.message.find("trust-proxy"), std::string::npos) << r.message;
  }
}

// A setting with no value at all counts as on, as a bare flag or a bare line in the file. A value
// that is present but empty, as in the environment case, is refused rather than read as on or off.
// Case does not matter: "ON" works like "on".
INSTANTIATE_TEST_SUITE_P(
    Values, Switches,
    ::testing::Values(
        SwitchCase{"off when not named", {}, {}, nullptr, false},
        SwitchCase{"a bare flag turns it on", {"--trust-proxy"}, {}, nullptr, true},
        SwitchCase{"flag false", {"--trust-proxy=false"}, {}, nullptr, false},
        SwitchCase{"flag 0", {"--trust-proxy=0"}, {}, nullptr, false},
        SwitchCase{"flag ON in capitals", {"--trust-proxy=ON"}, {}, nullptr, true},
        SwitchCase{"environment 0", {}, {"POEM_TILES_SERVER_TRUST_PROXY=0"}, nullptr, false},
        SwitchCase{"environment no", {}, {"POEM_TILES_SERVER_TRUST_PROXY=no"}, nullptr, false},
        SwitchCase{"environment 1", {}, {"POEM_TILES_SERVER_TRUST_PROXY=1"}, nullptr, true},
        SwitchCase{"environment empty is refused", {}, {"POEM_TILES_SERVER_TRUST_PROXY="}, nullptr, std::nullopt},
        SwitchCase{"file false", {}, {}, "trust-proxy = false\n", false},
        SwitchCase{"file off", {}, {}, "trust-proxy=off\n", false},
        SwitchCase{"file line without a value turns it on", {}, {}, "trust-proxy\n", true},
        SwitchCase{"file yes", {}, {}, "trust-proxy = yes\n", true},
        SwitchCase{"a word that is no switch value is refused", {"--trust-proxy=maybe"}, {}, nullptr, std::nullopt},
        SwitchCase{"the flag wins over the environment", {"--trust-proxy=false"}, {"POEM_TILES_SERVER_TRUST_PROXY=1"}, nullptr, false},
        SwitchCase{"the environment wins over the file", {}, {"POEM_TILES_SERVER_TRUST_PROXY=false"}, "trust-proxy = true\n", false}));

TEST(Settings, QuietIsASwitchLikeTheOthers) {
  // The first element spells out its pair type because the type of the braced list is deduced from
  // it; the others are then converted to that type.
  for (const auto& [arg, quiet] : {std::pair<const char*, bool>{"--quiet", true}, {"--quiet=false", false}, {"--quiet=1", true}}) {
    ParseResult r = Args{{arg}, {}}.Parse();
    ASSERT_TRUE(r.config) << arg << ": " << r.message;
    EXPECT_EQ(r.config->quiet, quiet) << arg;
  }
}

TEST(Settings, HelpShowsTheDefaultsOfConfig) {
  const std::string help = HelpText();
  // The expected texts are built from a default Config, so a changed default must show up in the
  // help without anyone editing this test.
  const Config d{};
  for (const std::string& shown :
       {d.listenHost + ":" + std::to_string(d.listenPort), d.dataDir, d.versionReply, std::to_string(d.rateLimit),
        std::to_string(d.maxConnections), std::to_string(d.idleTimeoutMs), std::to_string(d.cacheMs)})
    EXPECT_NE(help.find("(default " + shown + ")"), std::string::npos) << shown << "\n" << help;
}

TEST(Settings, HelpListsEveryFlagTheOperatorNeeds) {
  const std::string help = HelpText();
  for (const char* flag : {"--listen", "--data", "--db", "--assets", "--titles", "--cert", "--key", "--version-reply",
                           "--rate-limit", "--trust-proxy", "--threads", "admin list POEM LEVEL"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

// ---- Requests over a real SQLite database ----

class ServiceOnSqlite : public ::testing::Test {
 protected:
  // The directory name holds the process id and the test's name, so tests running at the same time
  // do not share a database. Removing it first clears what an earlier run with the same id may
  // have left.
  void SetUp() override {
    dir_ = testing::TempDir() + "/service-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    Config c;
    // All requests of a test come from one address, so the limiter is set aside here; its own
    // tests are further up.
    c.rateLimit = 0;
    c.dbThreads = 2;
    // The order of these three titles matters too: the daily tests compute their picks from a
    // catalogue of A, B, C.
    service_ = std::make_unique<Service>(c, OpenSqliteStore(dir_), Titles{"A", "B", "C"});
  }
  void TearDown() override {
    // The service goes first, so that the database is closed before its files are removed.
    service_.reset();
    std::filesystem::remove_all(dir_);
  }
  Reply Send(std::string method, std::string target, std::string body) {
    // Each request gets its own event loop on the calling thread. Calling Send from another
    // std::thread therefore makes the request run on that thread, which the cache tests depend on.
    asio::io_context ioc;
    Reply out;
    Request req{method, target, body, "127.0.0.1", {}};
    asio::co_spawn(ioc, service_->Handle(req), [&](std::exception_ptr e, Reply r) {
      // An exception out of Handle is thrown again here, leaves through ioc.run and fails the
      // test, instead of passing as an empty reply.
      if (e) std::rethrow_exception(e);
      out = std::move(r);
    });
    // run returns only when the spawned work is done, so out is filled before it is returned. The
    // locals captured by reference also stay alive until then.
    ioc.run();
    return out;
  }
  // Inside the fixture this method hides the type pts::Upload. A failed assertion leaves only this
  // helper, so the calling test goes on after it.
  void Upload(const std::string& poem, int level, const std::string& name, int time, int score) {
    Reply r = Send("POST", "/App/UploadRecord.php",
                   "poem=" + poem + "&level=" + std::to_string(level) + "&playerName=" + name +
                       "&time=" + std::to_string(time) + "&score=" + std::to_string(score));
    ASSERT_EQ(r.status, 200) << r.body;
  }
  std::string Query(const std::string& p1, const std::string& p2, const std::string& level) {
    // Titles go into the body unescaped, which suits the one-letter ones used here.
    Reply r = Send("POST", "/App/GetRecord_Game.php", "P1=" + p1 + "&P2=" + p2 + "&level=" + level);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body;
  }
  // The names of a reply's first list, in order.
  static std::vector<std::string> Names(const std::string& reply) {
    std::vector<std::string> out;
    // Without the list marker find gives npos, and substr then takes the whole reply.
    const std::string list = reply.substr(0, reply.find("&List&"));
    size_t at = 0;
    while (at < list.size()) {
      size_t end = list.find("&Record&", at);
      if (end == std::string::npos) end = list.size();
      const std::string rec = list.substr(at, end - at);
      const size_t a = rec.find('|');
      // The name is the second piece of a record. For "x|a|10|80" the bars are at 1 and 3, so one
      // character is taken from position 2.
      out.push_back(rec.substr(a + 1, rec.find('|', a + 1) - a - 1));
      // Eight is the length of "&Record&". After the last record this moves past the end of the
      // list and ends the loop; an empty reply never enters it and gives no names.
      at = end + 8;
    }
    return out;
  }
  // A fresh service on the same database whose boards are kept cacheMs.
  void RestartWithCache(int cacheMs) {
    // The old service is destroyed before the directory is opened again. The rows stay, so ids go
    // on counting across a restart, while the cache and the counters start anew.
    service_.reset();
    Config c;
    c.rateLimit = 0;
    c.cacheMs = cacheMs;
    service_ = std::make_unique<Service>(c, OpenSqliteStore(dir_), Titles{"A", "B", "C"});
  }
  // A counter of /metrics, or -1 when it is not there.
  long Counter(const std::string& name) {
    const std::string text = service_->metrics().Render();
    // The newline in front ties the match to the start of a line and the space behind it to the
    // end of the name, so a longer name containing this one does not match. The 2 added below
    // skips these two characters.
    const size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1L : std::stol(text.substr(at + name.size() + 2));
  }
  std::string dir_;
  std::unique_ptr<Service> service_;
};

// s95t80 leads by score although it is slower. Among the 90s the time of 50 comes first, and the
// two equal ones keep their upload order. These four leave room for six of the eight low ones, so
// low6 and low7 are cut.
TEST_F(ServiceOnSqlite, OrdersByScoreThenTimeThenUploadOrderAndCutsAtTen) {
  Upload("A", 1, "s90t50", 50, 90);
  Upload("A", 1, "s95t80", 80, 95);
  Upload("A", 1, "tieFirst", 60, 90);
  Upload("A", 1, "tieSecond", 60, 90);
  for (int i = 0; i < 8; ++i) Upload("A", 1, "low" + std::to_string(i), 100 + i, 10);
  // These two perfect scores would head the list if a query mixed up levels or poems.
  Upload("A", 2, "otherLevel", 1, 100);
  Upload("B", 1, "otherPoem", 1, 100);
  EXPECT_EQ(Names(Query("A", "A", "1")), (std::vector<std::string>{"s95t80", "s90t50", "tieFirst", "tieSecond", "low0",
                                                                    "low1", "low2", "low3", "low4", "low5"}));
}

TEST_F(ServiceOnSqlite, AnswersTwoTitlesWithAlignedPiecesAndUnknownOnesWithNothing) {
  Upload("A", 0, "a", 10, 80);
  Upload("B", 0, "b", 20, 70);
  const std::string a = Query("A", "A", "0");
  // Asking for the same title twice gives its board once, without a list marker.
  EXPECT_EQ(a.find("&List&"), std::string::npos);
  EXPECT_NE(a.find("|a|10|80"), std::string::npos);
  EXPECT_EQ(Query("A", "B", "0"), a + "&List&" + Query("B", "B", "0"));
  // The marker stays even when a piece is empty, so the position tells which title a piece belongs
  // to. With C first the reply begins with the marker, and with C second it ends with it.
  EXPECT_EQ(Query("C", "A", "0"), "&List&" + a) << "a poem without records gives an empty piece";
  EXPECT_EQ(Query("A", "C", "0"), a + "&List&");
  EXPECT_EQ(Query("C", "C", "0"), "");
  // An unknown title empties the whole reply, the board of the known title included.
  EXPECT_EQ(Query("A", "Unknown", "0"), "");
  EXPECT_EQ(Send("POST", "/App/GetRecord_Game.php", "level=0&P2=A&P1=A&junk=1").body, a) << "field order and extras do not matter";
}

TEST_F(ServiceOnSqlite, RefusesBadLevelsAndBadRequests) {
  struct Case {
    const char* method;
    const char* target;
    const char* body;
    int status;
  };
  // "level=%zz" is refused as a form before any field is looked at, while a missing, empty or too
  // high level fails the check of the field. The last case shows that a query string does not take
  // part in finding the route.
  for (const Case& c : {Case{"POST", "/App/GetRecord_Game.php", "P1=A&P2=A", 400},
                        Case{"POST", "/App/GetRecord_Game.php", "P1=A&P2=A&level=3", 400},
                        Case{"POST", "/App/GetRecord_Game.php", "P1=A&P2=A&level=", 400},
                        Case{"POST", "/App/GetRecord_Game.php", "P1=A&P2=A&level=%zz", 400},
                        Case{"GET", "/App/GetRecord_Game.php", "", 405},
                        Case{"POST", "/App/Version.php", "", 405},
                        Case{"GET", "/App/Nothing.php", "", 404},
                        Case{"GET", "/healthz", "", 200},
                        Case{"GET", "/App/Version.php?x=1", "", 200}}) {
    EXPECT_EQ(Send(c.method, c.target, c.body).status, c.status) << c.method << " " << c.target << " " << c.body;
  }
  // The fixture leaves versionReply alone, so this is the default of Config and has to change
  // along with it.
  EXPECT_EQ(Send("GET", "/App/Version.php", "").body, "0.8,0.8,,");
}

TEST_F(ServiceOnSqlite, EveryRouteAnswersItsMethodAndNamesItInAllowOtherwise) {
  // The test walks the service's own table, so a route added there is checked without being listed
  // here.
  for (const Service::Route& route : Service::Routes()) {
    EXPECT_TRUE(Service::Serves(route.path)) << route.path;
    const std::string other = route.method == "GET" ? "POST" : "GET";
    Reply wrong = Send(other, std::string(route.path), "");
    EXPECT_EQ(wrong.status, 405) << route.path;
    // A GET route also answers HEAD, and says so.
    const std::string allow = route.method == "GET" ? "GET, HEAD" : std::string(route.method);
    // The whole header list is compared, so a 405 may carry Allow and nothing else.
    EXPECT_EQ(wrong.headers, (std::vector<std::pair<std::string, std::string>>{{"Allow", allow}})) << route.path;
    if (route.method == "GET") {
      EXPECT_EQ(Send("HEAD", std::string(route.path), "").status, 200) << route.path;
    }
    // The body is empty, so a POST route may well refuse it with another status. Only 405 would
    // mean that the route does not take its own method.
    EXPECT_NE(Send(std::string(route.method), std::string(route.path), "").status, 405) << route.path;
  }
  EXPECT_FALSE(Service::Serves("/index.html"));
  EXPECT_FALSE(Service::Serves("/App/"));
}

TEST_F(ServiceOnSqlite, RefusedUploadsStoreNothingAndDeletedRecordsDisappear) {
  EXPECT_EQ(Send("POST", "/App/UploadRecord.php", "poem=A&level=1&playerName=Glass&time=1&score=99").status, 400);
  // An empty board shows that the refused upload was not stored. It took no id either, as "drop"
  // is deleted by id 2 below.
  EXPECT_EQ(Query("A", "A", "1"), "");
  Upload("A", 1, "keep", 10, 60);
  Upload("A", 1, "drop", 5, 99);
  // The board is cached; an operator's delete shows once the cache entry expires.
  ASSERT_TRUE(service_->store().Delete(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"keep"});
  std::vector<AdminRow> rows = service_->store().List("A", 1);
  ASSERT_EQ(rows.size(), 2u) << "a deleted record is kept for audits";
  // The listing puts the deleted row after the remaining one, although its score of 99 is higher
  // than 60.
  EXPECT_TRUE(rows[1].deleted);
  // Opening the store brings a new database up to the last migration, so its version equals their
  // number.
  EXPECT_EQ(service_->store().SchemaVersion(), static_cast<int>(Migrations().size()));
}

TEST_F(ServiceOnSqlite, AnUploadIsInTheVeryNextQuery) {
  Upload("A", 1, "first", 10, 60);
  // This query also puts the board into the cache. The next upload must drop that copy, or the
  // last query would still show "first" alone.
  EXPECT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"first"});
  Upload("A", 1, "second", 5, 99);
  EXPECT_EQ(Names(Query("A", "A", "1")), (std::vector<std::string>{"second", "first"}));
}

// The store is changed behind the service's back (as another process or an operator would)
// so that a board answered from memory shows by its old contents.
TEST_F(ServiceOnSqlite, ACommitRetiresTheCachedCopyOfTheBoardItChangedAndNoOther) {
  service_.reset();
  Config c;
  c.rateLimit = 0;
  // With copies living a minute, a board that changes during the test can only have been retired
  // by the commit, never by its age.
  c.cacheMs = 60000;  // nothing expires during the test
  service_ = std::make_unique<Service>(c, OpenSqliteStore(dir_), Titles{"A", "B", "C"});
  Upload("A", 1, "a1", 10, 60);
  Upload("B", 1, "b1", 10, 60);
  Upload("A", 0, "a0", 10, 60);
  // Character 0 of each entry is the title and character 2 the level. The queries load all three
  // boards into the cache, which the rest of the test needs.
  for (const char* board : {"A/1", "B/1", "A/0"}) ASSERT_EQ(Names(Query(std::string(1, board[0]), std::string(1, board[0]),
                                                                       std::string(1, board[2]))).size(), 1u) << board;
  // These deletes go straight to the store, so the cache does not learn of them. Ids follow the
  // order of the uploads: 1 is a1, 2 is b1 and 3 is a0.
  ASSERT_TRUE(service_->store().Delete(1));
  ASSERT_TRUE(service_->store().Delete(2));
  ASSERT_TRUE(service_->store().Delete(3));
  Upload("A", 1, "a1new", 5, 99);
  // a1 is gone as well as a1new being there, so the board was read again from the database and not
  // just extended by the new record.
  EXPECT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"a1new"}) << "the changed board is read again";
  // b1 has been deleted by now, so seeing it proves that the answer came from memory.
  EXPECT_EQ(Names(Query("B", "B", "1")), std::vector<std::string>{"b1"}) << "another title's board is kept";
  EXPECT_EQ(Names(Query("A", "A", "0")), std::vector<std::string>{"a0"}) << "the same title's other level is kept";
}

// Another network thread is answered from the copy this thread read (one read a board, not one
// a thread), and a busy board is read again before it expires, so its queries never wait for
// the database. The store is changed behind the service's back so that a copy shows by its
// contents.
TEST_F(ServiceOnSqlite, ThreadsShareABoardsReadAndABusyBoardIsReadAgainBeforeItExpires) {
  auto restart = [this](int cacheMs) { RestartWithCache(cacheMs); };
  auto counter = [this](const std::string& name) { return Counter(name); };
  restart(60000);
  Upload("A", 1, "old", 10, 60);
  ASSERT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"old"});
  ASSERT_TRUE(service_->store().Delete(1));
  std::vector<std::string> seen;
  // The new thread holds no copy of its own, so the deleted record can only reach it through the
  // copy this thread read. Joining at once makes seen complete before it is checked.
  std::thread([&] { seen = Names(Query("A", "A", "1")); }).join();
  EXPECT_EQ(seen, std::vector<std::string>{"old"}) << "another thread takes the shared copy";

  // 4 s copies: a query in the last quarter of a copy's life reads the board again beside it.
  restart(4000);
  Upload("A", 1, "kept", 10, 60);
  // The start is taken before the query, so the copy's life of 4000 ms cannot begin earlier than
  // start. The waits below are counted from here.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"kept"});
  ASSERT_EQ(counter("poem_tiles_board_cache_misses_total"), 1);
  // Id 2, because "old" from the first half of the test took id 1 in the same database.
  ASSERT_TRUE(service_->store().Delete(2));
  // The last quarter begins at 3000 ms. A query at 3300 ms is still answered from the old copy and
  // also starts the read ahead, which finds the delete.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(3300));
  const std::vector<std::string> late = Names(Query("A", "A", "1"));
  // A query finished by 3950 ms lies within the copy's life. After that the check below could fail
  // on a slow machine with nothing wrong in the cache, so the test is skipped.
  if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(3950))
    GTEST_SKIP() << "the query came after the copy's end: the machine stalled for the window of this check";
  EXPECT_EQ(late, std::vector<std::string>{"kept"}) << "still fresh: answered from memory";
  // At 4300 ms the first copy has expired. An answer without a further miss must then come from
  // the copy read ahead, which is why the counter is still 1 below.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(4300));
  EXPECT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{}) << "the copy read ahead shows the delete";
  EXPECT_EQ(counter("poem_tiles_board_cache_misses_total"), 1) << "and no query waited for the database";
}

// A store whose boards take a while to read, as a busy database's do.
class SlowBoards : public Store {
 public:
  // Takes over the real store and passes every call on to it. Only Board is delayed, so uploads
  // and deletes keep their usual speed.
  SlowBoards(std::unique_ptr<Store> store, std::chrono::milliseconds read) : store_(std::move(store)), read_(read) {}
  std::vector<BoardEntry> Board(const std::string& poem, int level) override {
    // The rows are fetched before the pause, so what is returned is already as old as the pause is
    // long when the caller gets it.
    std::vector<BoardEntry> board = store_->Board(poem, level);
    std::this_thread::sleep_for(read_);
    return board;
  }
  std::vector<int64_t> AddAll(const std::vector<pts::Upload>& uploads) override { return store_->AddAll(uploads); }
  void Ping() override { store_->Ping(); }
  std::string Problem() override { return store_->Problem(); }
  std::vector<AdminRow> List(const std::string& poem, int level) override { return store_->List(poem, level); }
  bool Delete(int64_t id) override { return store_->Delete(id); }
  void Export(const std::function<void(const AdminRow&)>& row) override { store_->Export(row); }
  int SchemaVersion() override { return store_->SchemaVersion(); }
  std::vector<BoardEntry> DailyBoard(const std::string& day) override { return store_->DailyBoard(day); }
  std::vector<AdminRow> ListDaily(const std::string& day) override { return store_->ListDaily(day); }
  bool DeleteDaily(int64_t id) override { return store_->DeleteDaily(id); }
  void ExportDaily(const std::function<void(const AdminRow&)>& row) override { store_->ExportDaily(row); }

 private:
  std::unique_ptr<Store> store_;
  std::chrono::milliseconds read_;
};

// A copy is answered for the cache's life from before its read began, not from when a slow
// read returned: a read slower than that life leaves nothing to answer from, so a change made
// behind the service's back (another process's commit) shows in the very next query.
TEST_F(ServiceOnSqlite, ACopysLifeCountsFromBeforeItsRead) {
  service_.reset();
  Config c;
  c.rateLimit = 0;
  // The read takes 400 ms and a copy lives 300, so its life has ended about 100 ms before the read
  // returns. Counted from the return instead, it would still be valid for the second query and
  // show the deleted record.
  c.cacheMs = 300;
  service_ = std::make_unique<Service>(c, std::make_unique<SlowBoards>(OpenSqliteStore(dir_), std::chrono::milliseconds(400)),
                                       Titles{"A", "B", "C"});
  Upload("A", 1, "old", 10, 60);
  ASSERT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"old"});
  ASSERT_TRUE(service_->store().Delete(1));
  EXPECT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{}) << "the slow read's copy had no life left";
  // The first query is answered with what it read even though that copy is too old to keep. The
  // second has to read again, which makes two misses.
  EXPECT_EQ(Counter("poem_tiles_board_cache_misses_total"), 2);
}

// The daily board through the service, on the server's own date.
class DailyOnSqlite : public ServiceOnSqlite {
 protected:
  static pt::CivilDate UtcDay(int offset) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Whole days since the epoch in UTC: 100000 seconds divided by 86400 is day 1, which is
    // 1970-01-02. Local time would put the test on another date than the server for part of the
    // day.
    return pt::CivilFromDays(std::chrono::duration_cast<std::chrono::seconds>(now).count() / 86400 + offset);
  }
  // The form of an upload to the board of the day offset from today, for that day's poem.
  static std::string Daily(int offset, const std::string& name, int time, int score) {
    // Poem and level are those of the day asked for, so a refusal of such a form comes from its
    // date, name, time or score and not from the pick.
    const pt::CivilDate day = UtcDay(offset);
    const pt::DailyPick pick = *pt::PickDaily(day, 3);  // the fixture's catalogue A, B, C
    return "date=" + pt::FormatCivilDate(day) + "&poem=" + std::string(1, "ABC"[pick.index]) + "&level=" +
           std::to_string(pick.level) + "&playerName=" + name + "&time=" + std::to_string(time) + "&score=" + std::to_string(score);
  }
  std::string DailyQuery(int offset) {
    Reply r = Send("POST", "/App/GetDailyRecord.php", "date=" + pt::FormatCivilDate(UtcDay(offset)));
    // A valid date without records is also a 200, with an empty body, so callers can ask for any
    // day.
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body;
  }
};

TEST_F(DailyOnSqlite, ADatesBoardIsItsOwnTopTenInTheBoardsOrder) {
  // The first six uploads score 80 and the last six 90, with times falling from 100 to 89. So d11
  // leads with 90 in 89 seconds, d6 is the last of the 90s, d5 follows with 80 in 95, and d1 and
  // d0 fall off the end.
  for (int i = 0; i < 12; ++i) {
    Reply r = Send("POST", "/App/UploadDailyRecord.php", Daily(0, "d" + std::to_string(i), 100 - i, i < 6 ? 80 : 90));
    ASSERT_EQ(r.status, 200) << r.body;
    // Searching backwards from position 0 can only match there, so this tests that the reply
    // begins with "saved ".
    EXPECT_EQ(r.body.rfind("saved ", 0), 0u) << r.body;
  }
  EXPECT_EQ(Names(DailyQuery(0)), (std::vector<std::string>{"d11", "d10", "d9", "d8", "d7", "d6", "d5", "d4", "d3", "d2"}));
  EXPECT_EQ(DailyQuery(0).find("&List&"), std::string::npos) << "one list";
  // The day's poem and level keep their own board, and other dates theirs.
  const pt::DailyPick pick = *pt::PickDaily(UtcDay(0), 3);
  const std::string poem(1, "ABC"[pick.index]);
  // Twelve daily uploads have left the all-time board of the same poem and level empty. The upload
  // after this checks the other direction: a perfect all-time score must not head the daily board.
  EXPECT_EQ(Query(poem, poem, std::to_string(pick.level)), "");
  Upload(poem, pick.level, "allTime", 1, 100);
  EXPECT_EQ(Names(DailyQuery(0)).front(), "d11");
  ASSERT_EQ(Send("POST", "/App/UploadDailyRecord.php", Daily(-1, "yesterday", 5, 100)).status, 200);
  EXPECT_EQ(Names(DailyQuery(-1)), std::vector<std::string>{"yesterday"});
  EXPECT_EQ(Names(DailyQuery(0)).front(), "d11");
  // Three days back is too far for an upload but not for a query, which takes any real date.
  EXPECT_EQ(DailyQuery(-3), "") << "a date without records";
}

TEST_F(DailyOnSqlite, RefusesFarDatesAndBadQueriesAndStoresNothingRefused) {
  struct Case {
    const char* target;
    std::string body;
    int status;
  };
  // The upload cases are right in all but one point each, the last one being a second over the
  // longest time. 2026 is no leap year, so 29 February is refused as a date and not moved to 1
  // March.
  for (const Case& c : {Case{"/App/UploadDailyRecord.php", Daily(2, "late", 10, 90), 400},
                        Case{"/App/UploadDailyRecord.php", Daily(-2, "early", 10, 90), 400},
                        Case{"/App/UploadDailyRecord.php", Daily(0, "Glass", 10, 90), 400},
                        Case{"/App/UploadDailyRecord.php", Daily(0, "far", 86401, 90), 400},
                        Case{"/App/GetDailyRecord.php", "", 400},
                        Case{"/App/GetDailyRecord.php", "date=today", 400},
                        Case{"/App/GetDailyRecord.php", "date=2026-02-29", 400},
                        Case{"/App/GetDailyRecord.php", "date=%zz", 400}}) {
    const Reply r = Send("POST", c.target, c.body);
    EXPECT_EQ(r.status, c.status) << c.target << " " << c.body << ": " << r.body;
    EXPECT_FALSE(r.body.empty()) << "a refusal says why";
  }
  // The range covers the two refused dates as well as today, so a record stored under its own date
  // despite the refusal would be found.
  for (int offset = -2; offset <= 2; ++offset) EXPECT_EQ(DailyQuery(offset), "") << offset;
  EXPECT_TRUE(service_->store().ListDaily(pt::FormatCivilDate(UtcDay(0))).empty());
}

TEST_F(DailyOnSqlite, TheOperatorListsExportsAndDeletesDailyRows) {
  ASSERT_EQ(Send("POST", "/App/UploadDailyRecord.php", Daily(0, "keep", 10, 60)).status, 200);
  ASSERT_EQ(Send("POST", "/App/UploadDailyRecord.php", Daily(0, "drop", 5, 99)).status, 200);
  const std::string day = pt::FormatCivilDate(UtcDay(0));
  std::vector<AdminRow> rows = service_->store().ListDaily(day);
  ASSERT_EQ(rows.size(), 2u);
  // The listing is in the board's order: "drop" was uploaded second but has the higher score.
  EXPECT_EQ(rows[0].playerName, "drop");
  EXPECT_EQ(rows[0].day, day);
  ASSERT_TRUE(service_->store().DeleteDaily(rows[0].id));
  // Delete reports whether it changed a row, so a second call for the same id returns false.
  EXPECT_FALSE(service_->store().DeleteDaily(rows[0].id)) << "deleted already";
  EXPECT_EQ(Names(DailyQuery(0)), std::vector<std::string>{"keep"}) << "the daily board is read afresh";
  std::vector<AdminRow> all;
  // The export hands over the rows one by one through a callback and includes the deleted one, so
  // two arrive.
  service_->store().ExportDaily([&](const AdminRow& r) { all.push_back(r); });
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(!all[0].deleted && all[1].deleted) << "in id order, the deleted one marked";
  EXPECT_TRUE(service_->store().List("A", 0).empty() && service_->store().List("B", 0).empty()) << "no all-time rows";
}

// A thread whose copy is near its end takes the newer copy another thread's query had read
// ahead, rather than answering its old one to the last moment or reading the board itself; a
// commit after that read retires the copy read ahead as well as the old ones.
TEST_F(ServiceOnSqlite, ACopyNearItsEndGivesWayToTheOneReadAheadAndACommitRetiresBoth) {
  using std::chrono::milliseconds;
  RestartWithCache(4000);  // the last quarter of a copy's life: its last second
  Upload("A", 1, "old", 10, 60);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"old"});
  ASSERT_TRUE(service_->store().Delete(1));
  // Each call starts a new thread, which has no copy of its own and is answered from the shared
  // one.
  auto onAnotherThread = [this] {
    std::vector<std::string> seen;
    std::thread([&] { seen = Names(Query("A", "A", "1")); }).join();
    return seen;
  };
  // At 3200 ms the copy is in its last second: this query gets the old contents and starts the
  // read ahead. The 400 ms up to the next query give that read time to finish.
  std::this_thread::sleep_until(start + milliseconds(3200));
  const std::vector<std::string> shared = onAnotherThread();
  std::this_thread::sleep_until(start + milliseconds(3600));
  const std::vector<std::string> own = Names(Query("A", "A", "1"));
  // Both queries must fall in the copy's last second: a machine that stalled past its end
  // has nothing to say about which copy answered.
  if (std::chrono::steady_clock::now() - start >= milliseconds(3950))
    GTEST_SKIP() << "the queries came after the copy's end: the machine stalled for the windows of this check";
  EXPECT_EQ(shared, std::vector<std::string>{"old"}) << "the shared copy, and a read ahead starts";
  // This thread's own copy is still valid at 3600 ms and holds "old". An empty board therefore
  // shows that the newer shared copy was preferred.
  EXPECT_EQ(own, std::vector<std::string>{}) << "this thread's copy is replaced by the one read ahead";
  EXPECT_EQ(Counter("poem_tiles_board_cache_misses_total"), 1) << "no query went to the database";

  // The copy read ahead would live until about 7200 ms and shows an empty board. Seeing "new" on
  // both threads right after the commit means that it was retired too, not just the older copy.
  Upload("A", 1, "new", 5, 99);
  EXPECT_EQ(onAnotherThread(), std::vector<std::string>{"new"}) << "the commit retires the shared copy read ahead";
  EXPECT_EQ(Names(Query("A", "A", "1")), std::vector<std::string>{"new"}) << "and this thread's copy";
}

}  // namespace

namespace {

TEST(KnownTitles, AreTheGamesDailyCatalogueInLibraryOrder) {
  const pts::Titles titles = pts::LoadTitlesFromAssets(PT_ASSETS_DIR);
  // The second callback receives the loader's messages, which do not matter to this test.
  pt::JoinedLibrary joined = pt::LoadTextData(
      [](const std::string& name) { return pt::ReadFile(std::string(PT_ASSETS_DIR) + "/" + name + ".txt"); },
      [](const std::string&) {});
  std::vector<std::string> game;
  for (const pt::CataloguePoem& p : pt::DailyCatalogue(pt::SplitLibrary(joined))) game.push_back(p.title);
  // Two short or empty lists would also be equal, so the library is first shown to have loaded in
  // earnest.
  ASSERT_GT(game.size(), 100u);
  // The order is compared, not just the titles, because the daily pick is an index into this list.
  // Were they to differ, the server would refuse the daily poem the game offers.
  EXPECT_EQ(titles.catalogue(), game);
  // A file of titles keeps its order (and a title given twice counts twice).
  const std::string file = testing::TempDir() + "/titles-order.txt";
  std::ofstream(file) << "C\nA\nB\nA\n";
  const pts::Titles fromFile = pts::LoadTitlesFromFile(file);
  EXPECT_EQ(fromFile.catalogue(), (std::vector<std::string>{"C", "A", "B", "A"}));
  // Iterating gives each title once, in the order of its first appearance, while catalogue() keeps
  // the repeat. The daily pick counts positions, so dropping the repeat there would shift every
  // title after it.
  EXPECT_EQ(std::vector<std::string>(fromFile.begin(), fromFile.end()), (std::vector<std::string>{"C", "A", "B"}));
}

TEST(KnownTitles, ComeFromTheGamesThemeFilesWithoutTheAuthors) {
  const pts::Titles titles = pts::LoadTitlesFromAssets(PT_ASSETS_DIR);
  EXPECT_TRUE(titles.contains("靜夜思"));
  EXPECT_TRUE(titles.contains("春曉"));
  // Title and author are joined by a full-width space in the text looked up here; only the part
  // before it is a known title.
  EXPECT_FALSE(titles.contains("靜夜思　李白"));
  EXPECT_FALSE(titles.contains(""));
  EXPECT_GT(titles.size(), 8u);
}

TEST(KnownTitles, AMissingSourceIsAnErrorNotAnEmptyList) {
  // An empty list would make the server start and then refuse every upload as an unknown poem, so
  // a missing source has to throw.
  EXPECT_THROW(pts::LoadTitlesFromAssets("/nonexistent-assets"), std::runtime_error);
  EXPECT_THROW(pts::LoadTitlesFromFile("/nonexistent-titles.txt"), std::runtime_error);
  const std::string file = testing::TempDir() + "/titles-crlf.txt";
  std::ofstream(file) << "靜夜思\r\n\r\n春曉\n";
  // The carriage return is not part of the title and the blank line adds none. A kept "\r" would
  // make the first title unequal to the one the game sends.
  EXPECT_EQ(pts::LoadTitlesFromFile(file), (pts::Titles{"靜夜思", "春曉"}));
}

}  // namespace

namespace {

TEST(RateLimiter, ForgetsRefilledAddressesOnceThereAreManyAndStillLimitsTheBusyOne) {
  pts::RateLimiter limiter(60, 1);
  const pts::Clock::time_point t0 = pts::Clock::now();
  // The busy address takes its only token five seconds after t0, later than the others, so its
  // bucket is still short when theirs have long been full.
  EXPECT_EQ(limiter.Take("busy", t0 + std::chrono::seconds(5)), 0);
  // One token comes back each second, so these buckets are full again a second after t0. Dropping
  // a full bucket loses nothing, since a new one starts full as well.
  for (int i = 0; i < 100001; ++i) limiter.Take("a" + std::to_string(i), t0);
  // Every "a" bucket has refilled by then and is dropped; "busy" took its token just before.
  EXPECT_EQ(limiter.Take("busy", t0 + std::chrono::milliseconds(5500)), 1);
  EXPECT_EQ(limiter.Take("a1", t0 + std::chrono::milliseconds(5500)), 0);
}

}  // namespace
