#include "poems/name_filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NameCase {
  const char* label;
  std::string name;
  bool refused;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class NameFilter : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameFilter, RefusesExactlyTheForbiddenNames) {
  EXPECT_EQ(pt::WordInVaild(GetParam().name), GetParam().refused) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameFilter,
    ::testing::Values(
        NameCase{"plain Latin name", "Player", false},
        NameCase{"Chinese name", "李白", false},
        NameCase{"word hidden in Glass after lower-casing", "Glass", true},
        NameCase{"Class", "Class", true},
        NameCase{"pass", "pass", true},
        NameCase{"upper-case word with a space inside", "FU CK", true},
        NameCase{"forbidden word in the middle", "xxSHITxx", true},
        NameCase{"last entry of the Latin list", "it's", true},
        NameCase{"comma", "a,b", true},
        NameCase{"slash", "a/b", true},
        NameCase{"dollar", "a$", true},
        NameCase{"ampersand", "a&b", true},
        NameCase{"backslash", "a\\b", true},
        NameCase{"double quote", "a\"b", true},
        NameCase{"digits word", "ON79", true},
        NameCase{"Kelvin sign lower-cases to k", "FUC\xE2\x84\xAA", true},
        NameCase{"dotted capital I lower-cases to i", "\xC4\xB0" "DIOT", true},
        NameCase{"Chinese word as typed", "老母你好", true},
        NameCase{"upper-case B in the Chinese list", "低B", true},
        NameCase{"lower-case b is not in the Chinese list", "低b", false},
        NameCase{"first character of the Chinese list", "淫", true},
        NameCase{"last character of the Chinese list", "柒", true},
        NameCase{"bar would split a reply record", "a|b", true},
        NameCase{"tab", "a\tb", true},
        NameCase{"newline", "a\nb", true},
        NameCase{"DEL", "a\x7f", true},
        NameCase{"C1 control", "a\xC2\x85", true},
        NameCase{"non-breaking space is not a control", "a\xC2\xA0" "b", false},
        NameCase{"empty name shows nothing", "", true},
        // Names that cannot be seen, or that turn the text after them around.
        NameCase{"one space", " ", true},
        NameCase{"spaces only", "   ", true},
        NameCase{"ideographic spaces only", "\u3000\u3000", true},
        NameCase{"no-break and narrow no-break spaces only", "\u00A0\u202F", true},
        NameCase{"en to hair spaces only", "\u2002\u2003\u2009\u200A", true},
        NameCase{"zero-width space only", "\u200B", true},
        NameCase{"joiners only", "\u200C\u200D\u2060", true},
        NameCase{"byte order mark only", "\uFEFF", true},
        NameCase{"soft hyphen between spaces", " \u00AD ", true},
        NameCase{"direction marks only", "\u200E\u200F\u061C", true},
        NameCase{"Hangul filler", "\u3164", true},
        NameCase{"Hangul choseong and jungseong fillers", "\u115F\u1160", true},
        NameCase{"half-width Hangul filler", "\uFFA0\uFFA0", true},
        NameCase{"combining marks only", "\u0301\u0308\u0323", true},
        NameCase{"enclosing circle only", "\u20DD", true},
        NameCase{"combining mark after spaces", "  \u0301", true},
        NameCase{"variation selectors only", "\uFE0F\U000E0100", true},
        NameCase{"tag characters only", "\U000E0041\U000E0042", true},
        NameCase{"blank Braille pattern", "\u2800", true},
        NameCase{"right-to-left override inside a name", "ab\u202Ecd", true},
        NameCase{"left-to-right embedding", "\u202Aab", true},
        NameCase{"right-to-left embedding", "ab\u202B", true},
        NameCase{"pop directional formatting", "ab\u202C", true},
        NameCase{"left-to-right override", "\u202Dab", true},
        NameCase{"left-to-right isolate", "\u2066ab", true},
        NameCase{"right-to-left isolate", "a\u2067b", true},
        NameCase{"first strong isolate", "ab\u2068", true},
        NameCase{"pop directional isolate", "李\u2069白", true},
        NameCase{"line separator", "a\u2028b", true},
        NameCase{"paragraph separator", "a\u2029b", true},
        // ...and names with something to see, whatever stands around it.
        NameCase{"spaces around a name", "  李白  ", false},
        NameCase{"ideographic space inside a name", "李\u3000白", false},
        NameCase{"letter with a combining accent", "e\u0301", false},
        NameCase{"one Hangul syllable", "\uD55C", false},
        NameCase{"one letter between zero-width characters", "\u200Bx\u200D", false},
        NameCase{"emoji joined by a zero-width joiner", "\U0001F468\u200D\U0001F469", false},
        NameCase{"heart with an emoji variation selector", "\u2764\uFE0F", false},
        NameCase{"a direction mark beside letters", "ab\u200F", false},
        NameCase{"broken UTF-8 shows as a replacement character", "\xFF", false}));

}  // namespace
