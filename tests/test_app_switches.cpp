// The game's switches read their value: PT_LOG=0 (or false, no, off) leaves the debug log
// off instead of turning it on because the variable is set at all.
#include <gtest/gtest.h>

#include <string>

#include "app/options.h"

namespace pt::app {
namespace {

TEST(LogSwitch, TheFlagOrPtLogsValueSaysWhetherTheLogIsOn) {
  const struct {
    bool flag;
    const char* env;  // PT_LOG, null: not set
    bool on;
    bool problem;
  } cases[] = {
      {false, nullptr, false, false},
      {false, "1", true, false},
      {false, "true", true, false},
      {false, "YES", true, false},
      {false, "on", true, false},
      {false, "", true, false},  // set bare
      {false, "0", false, false},
      {false, "false", false, false},
      {false, "No", false, false},
      {false, "OFF", false, false},
      {false, "maybe", true, true},
      {false, " 0", true, true},  // a switch's value is the whole of it
      {true, nullptr, true, false},
      {true, "0", true, false},  // --log asks for it whatever PT_LOG says
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag ? "--log, " : "") + "PT_LOG=" + (c.env ? "\"" + std::string(c.env) + "\"" : "unset"));
    Options o;
    o.log = c.flag;
    std::string problem;
    EXPECT_EQ(LogWanted(o, c.env, &problem), c.on);
    EXPECT_EQ(!problem.empty(), c.problem) << problem;
    if (c.problem) {
      EXPECT_NE(problem.find(c.env), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace pt::app
