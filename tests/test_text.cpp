// The shared string helpers: trimming, splitting into views, strict numbers, code points,
// whole files.
#include <gtest/gtest.h>

#include <fstream>

#include "fixtures.h"
#include "text/read_file.h"
#include "text/strings.h"
#include "text/utf.h"

namespace {

using namespace pt;

// Checks small string functions on literal input, mostly at the borders: empty text, refused text,
// multi-byte characters and bytes that are not UTF-8. The tests share no state and can run in any
// order. Only the file reader touches the disk, in a scratch directory of its own.
TEST(Trim, DropsWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(Trim(" \t a b \r\n\f\v"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\u3000x\u3000"), "\u3000x\u3000");  // the ideographic space is text, not white space here
}

TEST(SplitView, KeepsEmptyPiecesAndPointsIntoTheInput) {
  const std::string s = "a||b|";
  const std::vector<std::string_view> pieces = SplitView(s, "|");
  EXPECT_EQ(pieces, (std::vector<std::string_view>{"a", "", "b", ""}));
  // "b" starts at offset 3 of "a||b|". Equal addresses prove that the pieces are views and not
  // copies, so the input has to outlive them.
  EXPECT_EQ(pieces[2].data(), s.data() + 3);
  EXPECT_EQ(SplitView("", "|"), std::vector<std::string_view>{""});
  EXPECT_EQ(SplitView("a&List&&List&b", "&List&"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(SplitView("abc", ""), std::vector<std::string_view>{"abc"});
}

TEST(ParseNumber, TakesTheWholeTextOrNothing) {
  const struct {
    const char* text;
    bool strict, reply;  // ParseNumber, ParseReplyNumber
    int value;
  } cases[] = {{"75", true, true, 75},          {"-3", true, true, -3},          {"007", true, true, 7},
               {" 75", false, true, 75},        {"75\n", false, true, 75},       {"+12", false, true, 12},
               {"+-1", false, false, 0},        {"", false, false, 0},           {"-", false, false, 0},
               {"2147483648", false, false, 0}, {"1.5", false, false, 0},        {"0x10", false, false, 0},
               {"7a", false, false, 0},         {"1 2", false, false, 0}};
  for (const auto& c : cases) {
    // No case holds -999, so an output that was left alone can be told from one that was set to 0.
    int strict = -999, reply = -999;
    EXPECT_EQ(ParseNumber(c.text, strict), c.strict) << '"' << c.text << '"';
    EXPECT_EQ(ParseReplyNumber(c.text, reply), c.reply) << '"' << c.text << '"';
    EXPECT_EQ(strict, c.strict ? c.value : -999) << '"' << c.text << "\" is left alone when refused";
    EXPECT_EQ(reply, c.reply ? c.value : -999) << '"' << c.text << '"';
  }
  double d = 0;
  EXPECT_TRUE(ParseNumber("1e3", d));
  EXPECT_EQ(d, 1000);
  // In fixed form reading ends after the "1", and the "e3" left over makes the whole text refused.
  EXPECT_FALSE(ParseNumber("1e3", d, std::chars_format::fixed));
  unsigned u = 0;
  EXPECT_FALSE(ParseNumber("-1", u));
}

TEST(CodePointCount, CountsCharactersNotBytes) {
  EXPECT_EQ(CodePointCount(""), 0u);
  EXPECT_EQ(CodePointCount("abc"), 3u);
  EXPECT_EQ(CodePointCount("靜夜思"), 3u);
  EXPECT_EQ(CodePointCount("a\U0001F600b"), 3u);
  EXPECT_TRUE(IsValidUtf8("靜\U0001F600"));
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE9\x9D", "\x80"})
    EXPECT_FALSE(IsValidUtf8(bad)) << "overlong, surrogate, past U+10FFFF, cut short or a lone continuation byte";
}

TEST(ReadFile, GivesTheBytesAsTheyAreOrNothingWhenTheFileCannotBeOpened) {
  fixtures::ScratchDir dir{"pt-read-file"};
  constexpr char kBytes[] = "line\r\n\0after a NUL\n\xFF";
  // The length is passed because the bytes hold a NUL, where a plain C string would end. The 1
  // taken off is the literal's own terminator.
  const std::string bytes(kBytes, sizeof kBytes - 1);
  for (const auto& [name, contents] : {std::pair<std::string, std::string>{"mixed.bin", bytes}, {"empty.txt", ""}}) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read back.
    std::ofstream(dir / name, std::ios::binary) << contents;
    const std::optional<std::string> read = ReadFile((dir / name).string());
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(*read, contents) << name;  // an empty file is there, and empty
  }
  EXPECT_FALSE(ReadFile((dir / "missing.txt").string()));
}

}  // namespace
