#include "scenes/poem_card_view.h"

#include "game/poem_card.h"
#include "platform/scroll_view.h"

namespace pt {

PoemCardController* BuildPoemCard(Element* root, kit::Words& words) {
  Element* card = kit::Box(root, "PoemCardPanel", {0, 0}, {kDesignWidth, kDesignHeight}, kit::kPaper);
  card->stretch = true;  // the paper takes every press, so nothing under the card reacts
  auto* ctl = card->AddComponent<PoemCardController>();

  Element* bar = card->CreateChild("PoemCardBar");
  Button* close = words.MakeButton(bar, "PoemCardCloseBtn", "關閉", "Close", {0, 0}, {300, 112},
                                   [ctl] { ctl->Close(); }, kit::kVermilion, kit::kPaper, 52);
  close->element()->anchor = {0, 0.5f};
  close->element()->anchoredPosition = {150, 0};

  // The aid's switch, as the settings' music switch looks: its label, then the pill.
  Label* label = words.Text(bar, "PoemCardAidLabel", "拼音", "Pinyin", 52, {0, 0}, {220, 100});
  label->hAlign = HAlign::Right;
  label->element()->anchor = {1, 0.5f};
  label->element()->anchoredPosition = {-400, 0};
  Element* tog = kit::Box(bar, "PoemCardAidTog", {0, 0}, {240, 112}, kit::kPaperDeep);
  tog->anchor = {1, 0.5f};
  tog->anchoredPosition = {-130, 0};
  tog->GetComponent<Image>()->cornerRadius = 56;
  words.Text(tog, "Off", "關", "Off", 46, {50, 0}, {120, 90}, kit::kInkSoft);
  Element* on = kit::Box(tog, "On", {0, 0}, {240, 112}, kit::kJade);
  on->stretch = true;
  on->GetComponent<Image>()->cornerRadius = 56;
  on->GetComponent<Image>()->hitTarget = false;
  words.Text(on, "OnText", "開", "On", 46, {-50, 0}, {120, 90}, kit::kPaper);
  auto* toggle = tog->AddComponent<Toggle>();
  toggle->checkmark = on;
  toggle->onValueChanged.push_back([ctl](bool isOn) { ctl->OnAid(isOn); });

  ScrollView* view = MakeScrollView(card, "PoemCardView", {0, 0}, {1800, 800}, "PoemCardLines");
  // In place of the lines while the poem face's font is still on its way (the browser).
  Label* loading = words.Text(card, "PoemCardLoading", "載入中…", "Loading…", 52, {0, 0}, {600, 80}, kit::kInkSoft);
  loading->element()->SetShown(false);
  ctl->loading = loading->element();
  ctl->view = view;
  ctl->topBar = bar;
  ctl->aidToggle = toggle;
  card->SetShown(false);
  return ctl;
}

}  // namespace pt
