// The leaderboard's wire protocol: what the service writes, the game reads back the same.
#include <gtest/gtest.h>

#include <ostream>

#include "poems/wire.h"

namespace {

using namespace pt;

// Pins the reply format from both ends. The first tests compare the output of WriteBoard and
// WriteQueryReply with literal text, so a changed marker, field order or row order fails there.
// The round-trip table then sends two boards through both writers and ReadRecordLists, and
// compares what comes out as plain strings.
TEST(ReplyWriter, JoinsRecordsWithTheMarkersInBoardOrder) {
  EXPECT_EQ(WriteBoard({}), "");
  EXPECT_EQ(WriteBoard({{7, "乙", 62, 100}}), "7|乙|62|100");
  EXPECT_EQ(WriteBoard({{7, "乙", 62, 100}, {3, "甲", 75, 100}, {5, "丙", 80, 95}}),
            "7|乙|62|100&Record&3|甲|75|100&Record&5|丙|80|95");
}

// A row is dropped whole and its neighbours stay: "a|b" would add a fifth field to its record, and
// "x&Record&y" would cut one record into two.
TEST(ReplyWriter, LeavesOutStoredNamesThatWouldBreakTheGrammar) {
  EXPECT_EQ(WriteBoard({{1, "a|b", 1, 1}, {2, "ok", 2, 2}, {3, "x&Record&y", 3, 3}, {4, "&List&", 4, 4}, {5, "", 5, 5}}),
            "2|ok|2|2");
}

// With one title the second board is ignored and no &List& is written. With two the marker is
// written even beside an empty board, because a list is matched to its title by position.
TEST(ReplyWriter, KeepsEmptyPiecesAlignedWithTheTitles) {
  EXPECT_EQ(WriteQueryReply(true, "1|a|1|1", "ignored"), "1|a|1|1");
  EXPECT_EQ(WriteQueryReply(false, "1|a|1|1", ""), "1|a|1|1&List&");
  EXPECT_EQ(WriteQueryReply(false, "", "2|b|2|2"), "&List&2|b|2|2");
  EXPECT_EQ(WriteQueryReply(true, "", ""), "");
}

struct RoundTrip {
  const char* label;
  bool sameTitle;
  std::vector<BoardRow> one, two;
  // What the game reads back, list by list, as id|name|time|score.
  std::vector<std::vector<std::string>> read;
};
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.label; }

class WireRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(WireRoundTrip, WhatTheServiceWritesTheGameReads) {
  const RoundTrip& c = GetParam();
  const std::string reply = WriteQueryReply(c.sameTitle, WriteBoard(c.one), WriteBoard(c.two));
  const auto lists = ReadRecordLists(reply);
  ASSERT_TRUE(lists.has_value()) << reply;
  std::vector<std::vector<std::string>> got;
  for (const auto& list : *lists) {
    // A list without records still adds its empty entry here, so the comparison also covers which
    // position each list has.
    auto& out = got.emplace_back();
    for (const Record& r : list)
      out.push_back(std::to_string(r.id) + "|" + r.playerName + "|" + std::to_string(r.time) + "|" + std::to_string(r.score));
  }
  EXPECT_EQ(got, c.read) << reply;
}

// No lists at all (one title, no records) differs from two empty lists (two titles, no records).
// The large ids catch narrowing: 2147483648 is one past the signed 32-bit range, and 4294967296
// would become 0 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireRoundTrip,
    ::testing::Values(
        RoundTrip{"two empty boards", false, {}, {}, {{}, {}}},
        RoundTrip{"one title without records", true, {}, {}, {}},
        RoundTrip{"one title", true, {{3, "李白", 75, 100}, {9, "杜甫", 80, 95}}, {}, {{"3|李白|75|100", "9|杜甫|80|95"}}},
        RoundTrip{"the first board empty keeps the second in its place", false, {}, {{4, "b", 5, 60}}, {{}, {"4|b|5|60"}}},
        RoundTrip{"the second board empty", false, {{4, "b", 5, 60}}, {}, {{"4|b|5|60"}, {}}},
        RoundTrip{"names with spaces, ampersands and parts of the markers", false,
                  {{1, " 空 格 ", 0, 0}, {2, "&Record", 1, 1}}, {{3, "List&", 86400, 100}, {4, "R&D", 2, 2}},
                  {{"1| 空 格 |0|0", "2|&Record|1|1"}, {"3|List&|86400|100", "4|R&D|2|2"}}},
        RoundTrip{"names that would break the grammar never reach the game", false,
                  {{1, "a|b", 1, 1}, {2, "ok", 2, 2}}, {{3, "x&List&y", 3, 3}}, {{"2|ok|2|2"}, {}}},
        RoundTrip{"ids past 32 bits, signed and unsigned, up to the largest the database gives", false,
                  {{2147483647, "a", 1, 1}, {2147483648, "b", 2, 2}, {4294967296, "c", 3, 3}},
                  {{INT64_MAX, "d", 4, 4}},
                  {{"2147483647|a|1|1", "2147483648|b|2|2", "4294967296|c|3|3"}, {"9223372036854775807|d|4|4"}}}));

}  // namespace
