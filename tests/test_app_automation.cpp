// The automation driver's command table: every row is documented in docs/controls.md, the
// help verb lists every row, and every verb reaches its own handler.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/automation.h"
#include "platform/headless/headless.h"
#include "text/json.h"
#include "platform/letterbox.h"

namespace pt::app {
namespace {

std::vector<std::string> Forms(const std::string& usage) {
  std::vector<std::string> out;
  for (size_t from = 0;;) {
    const size_t bar = usage.find(" | ", from);
    out.push_back(usage.substr(from, bar - from));
    if (bar == std::string::npos) return out;
    from = bar + 3;
  }
}

// The driver on a headless engine, its answers collected.
struct Driver {
  HeadlessApp app;
  std::vector<std::string> answers;
  Automation automation{[this](const std::string& json) { answers.push_back(json); }};

  void Run(const std::vector<std::string>& lines, int frames = 5) {
    for (const std::string& l : lines) automation.Submit(l);
    const AutomationView view{app.engine(), nullptr, Letterbox::Fit(640, 360), {1, 1}, {}};
    for (int i = 0; i < frames; ++i) {
      automation.BeforeEvents(view);
      app.Step();
    }
  }
};

TEST(AutomationCommands, TheControlsPageShowsEveryFormOfEveryCommand) {
  std::ifstream in(std::string(PT_ASSETS_DIR) + "/../docs/controls.md");
  ASSERT_TRUE(in) << "docs/controls.md";
  std::stringstream text;
  text << in.rdbuf();
  std::string doc = text.str();
  // A bar inside a Markdown table cell is written "\|".
  for (size_t at; (at = doc.find("\\|")) != std::string::npos;) doc.erase(at, 1);
  const std::vector<AutomationCommand> commands = Automation::Commands();
  ASSERT_FALSE(commands.empty());
  for (const AutomationCommand& c : commands)
    for (const std::string& form : Forms(c.usage)) {
      EXPECT_TRUE(form == c.verb || form.starts_with(c.verb + " ")) << form << " is not a form of " << c.verb;
      EXPECT_NE(doc.find("`" + form + "`"), std::string::npos) << "docs/controls.md does not show `" << form << "`";
    }
}

TEST(AutomationCommands, HelpListsEveryCommandAndAnUnknownVerbPointsToIt) {
  Driver d;
  d.Run({"help", "jump 3"});
  ASSERT_EQ(d.answers.size(), 2u);
  const std::string& help = d.answers[0];
  EXPECT_TRUE(help.starts_with("{\"ok\":true,\"cmd\":\"help\",\"commands\":[")) << help;
  for (const AutomationCommand& c : Automation::Commands()) {
    EXPECT_NE(help.find("{\"verb\":\"" + c.verb + "\",\"usage\":"), std::string::npos) << c.verb;
    EXPECT_NE(help.find("\"does\":" + JsonString(c.does)), std::string::npos) << c.verb;
  }
  EXPECT_NE(d.answers[1].find("\"ok\":false"), std::string::npos) << d.answers[1];
  EXPECT_NE(d.answers[1].find("unknown command jump (try help)"), std::string::npos) << d.answers[1];
}

TEST(AutomationCommands, EveryVerbReachesItsOwnHandler) {
  // Each verb alone: its handler answers (most refuse the missing arguments with their own
  // usage); none is taken for an unknown command.
  Driver d;
  std::vector<std::string> verbs;
  for (const AutomationCommand& c : Automation::Commands())
    if (c.verb != "quit") verbs.push_back(c.verb);
  verbs.push_back("quit");  // last: nothing runs after it
  d.Run(verbs, 10);
  ASSERT_EQ(d.answers.size(), verbs.size());
  for (size_t i = 0; i < verbs.size(); ++i) {
    SCOPED_TRACE(verbs[i]);
    EXPECT_NE(d.answers[i].find("\"cmd\":\"" + verbs[i] + "\""), std::string::npos) << d.answers[i];
    EXPECT_EQ(d.answers[i].find("unknown command"), std::string::npos) << d.answers[i];
  }
  EXPECT_TRUE(d.automation.quitRequested());
}

}  // namespace
}  // namespace pt::app
