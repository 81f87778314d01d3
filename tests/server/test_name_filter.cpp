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
        NameCase{"empty name", "", false}));

}  // namespace
