// The name field: typing, the input method's composition, paste, backspace, Enter and the
// length limit in code points, through the engine's queued key and text events.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/ui.h"
#include "scenes/ui_kit.h"

namespace pt {
namespace {

class NameField : public ::testing::Test {
 protected:
  // Builds the field by hand: the label and the placeholder are children of the box and have to be
  // assigned to the InputField. The step at the end runs one frame before a test looks at the
  // result.
  void SetUp() override {
    Element* root = kit::CanvasRoot(app.engine(), "Canvas");
    Element* box = root->CreateChild("nameInput");
    box->size = {640, 110};
    box->AddComponent<Image>();
    field = box->AddComponent<InputField>();
    field->characterLimit = 16;
    field->textLabel = box->CreateChild("Text")->AddComponent<Label>();
    field->placeholder = box->CreateChild("Placeholder")->AddComponent<Label>();
    field->placeholder->text = "Your name";
    // Keeps each confirmed text, so a test can tell one confirmation from none or two.
    field->onEndEdit = [this](const std::string& t) { confirmed.push_back(t); };
    app.Step();
  }
  void Focus() { app.Tap(field->element()); }
  // What the player sees, including the composition and the caret; field->text holds only what was
  // committed.
  std::string Shown() { return field->textLabel->text; }

  HeadlessApp app;
  InputField* field = nullptr;
  std::vector<std::string> confirmed;
};

TEST_F(NameField, ShowsACaretOnlyWhileFocusedAndThePlaceholderOnlyWhenEmptyAndUnfocused) {
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(field->placeholder->element()->shown());
  Focus();
  EXPECT_EQ(Shown(), "|");
  EXPECT_FALSE(field->placeholder->element()->shown());
  app.engine().TextInput("李");
  app.Step();
  EXPECT_EQ(Shown(), "李|");
  // No Step follows, so the tap itself has to run the frames in which the focus is lost.
  app.TapAt({-900, -500});  // a press elsewhere ends the editing
  EXPECT_EQ(Shown(), "李");
  EXPECT_FALSE(field->placeholder->element()->shown());
}

TEST_F(NameField, TheCompositionIsShownInPlaceUntilCommittedAndKeepsItsKeys) {
  Focus();
  app.engine().TextInput("李");
  app.engine().TextEditing("bai");
  app.Step();
  EXPECT_EQ(Shown(), "李bai|");
  EXPECT_EQ(field->text, "李");
  app.engine().KeyBackspace();  // the input method's own editing
  // Replaces the whole composition, so "bai" becomes "ba" and nothing is appended. The backspace
  // before it must not reach the committed 李.
  app.engine().TextEditing("ba");
  app.engine().KeyReturn();     // picks the candidate, does not confirm the name
  app.Step();
  EXPECT_EQ(Shown(), "李ba|");
  EXPECT_TRUE(confirmed.empty());
  // An empty composition closes it. From here Return belongs to the field again and confirms the
  // name.
  app.engine().TextEditing("");
  app.engine().TextInput("白");
  app.Step();
  EXPECT_EQ(Shown(), "李白|");
  app.engine().KeyReturn();
  app.Step();
  EXPECT_EQ(confirmed, std::vector<std::string>{"李白"});
  EXPECT_EQ(Shown(), "李白");
}

TEST_F(NameField, AHiddenFieldTakesNoMoreKeys) {
  Focus();
  app.engine().TextInput("甲");
  app.Step();
  // Hides the parent and not the field itself, so being hidden through an ancestor has to count
  // too. The keys below are queued before the next frame runs.
  field->element()->parent()->SetShown(false);
  app.engine().TextInput("乙");
  app.engine().KeyReturn();
  app.Step();
  EXPECT_EQ(field->text, "甲");
  EXPECT_FALSE(field->focused);
  // Losing the focus by being hidden is not a confirmation.
  EXPECT_TRUE(confirmed.empty());
}

TEST_F(NameField, BackspaceRemovesOneCodePoint) {
  Focus();
  app.engine().TextInput("a李😀");
  // The emoji is four bytes in UTF-8 and two units in UTF-16, yet one backspace has to remove all
  // of it.
  app.engine().KeyBackspace();
  app.Step();
  EXPECT_EQ(field->text, "a李");
  app.engine().KeyBackspace();
  app.engine().KeyBackspace();
  app.engine().KeyBackspace();  // nothing left to remove
  app.Step();
  EXPECT_EQ(field->text, "");
}

TEST_F(NameField, TheLimitCountsCodePointsAndCutsWhatDoesNotFit) {
  // Each entry of typed is a separate text event, all handled in one frame, so the second one
  // meets a field that is already full. In the last row the literal is split because a hex escape
  // would otherwise swallow the following c or d; U+0085, two bytes in UTF-8, is dropped like the
  // ASCII control characters.
  const struct {
    const char* name;
    std::vector<std::string> typed;
    std::string text;
  } cases[] = {
      {"sixteen Chinese characters fit", {"一二三四五六七八九十甲乙丙丁戊己"}, "一二三四五六七八九十甲乙丙丁戊己"},
      {"the seventeenth is refused", {"一二三四五六七八九十甲乙丙丁戊己", "庚"}, "一二三四五六七八九十甲乙丙丁戊己"},
      {"sixteen emoji count sixteen, not thirty-two",
       {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "x"}, "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
      {"a long commit is cut at the limit", {"abcdefghijklmnopqrstuvwxyz"}, "abcdefghijklmnop"},
      {"control characters are dropped", {"a\tb\x7f" "c\xc2\x85" "d\ne"}, "abcde"},
  };
  for (const auto& c : cases) {
    // The field carries over from the previous case, so its text is emptied first.
    field->text.clear();
    Focus();
    for (const std::string& t : c.typed) app.engine().TextInput(t);
    app.Step();
    EXPECT_EQ(field->text, c.text) << c.name;
  }
}

TEST_F(NameField, PasteTakesTheFirstLineUpToTheLimit) {
  Focus();
  app.engine().TextInput("王");
  // The line ends at the CR, so neither it nor the second line gets in.
  app.engine().Paste("小明\r\nsecond line");
  app.Step();
  EXPECT_EQ(field->text, "王小明");
  // Three of the 16 places are taken, so only the first 13 of these characters fit, up to 丙.
  app.engine().Paste("一二三四五六七八九十甲乙丙丁戊己");
  app.Step();
  EXPECT_EQ(field->text, "王小明一二三四五六七八九十甲乙丙");
}

}  // namespace
}  // namespace pt
