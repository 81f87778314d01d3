/*
 * Picks one notice for the strip and writes its words. Update makes the choice anew at each call,
 * with a ready update ahead of a font retry, and keeps it in shown_. OnPress acts on that stored
 * choice, while OnClose only sets a flag for the next Update to read.
 */
#include "online/site_notice.h"

#include <cmath>

#include "core/controller.h"
#include "platform/engine.h"
#include "platform/state_report.h"
#include "platform/ui.h"

namespace pt {

std::string SiteNoticeText(SiteNews news, double retryIn, int lng) {
  const bool eng = lng == 1;
  if (news == SiteNews::Update) return eng ? "A new version is ready — restart" : "新版本已就緒 — 重新開始";
  if (news != SiteNews::FontRetry) return "";
  // Rounded up, so 4.1 reads as 5 and 0.2 as 1; zero is left for a try that is under way.
  const long s = std::lround(std::ceil(std::max(0.0, retryIn)));
  if (s <= 0) return eng ? "The font did not download: trying again…" : "字型未能下載：正在重試…";
  const std::string n = std::to_string(s);
  return eng ? "The font did not download: trying again in " + n + " s" : "字型未能下載：" + n + " 秒後重試";
}

void SiteNotice::Update() {
  Site* site = engine().services().site;
  SiteNews news = SiteNews::None;
  double retryIn = -1;
  if (site && !(busy && busy())) {
    retryIn = site->FontRetryIn();
    // Once put off, a ready update no longer hides a font retry, which then gets the strip.
    if (site->UpdateReady() && !putOff_)
      news = SiteNews::Update;
    else if (retryIn >= 0)
      news = SiteNews::FontRetry;
  }
  shown_ = news;
  if (bar) bar->SetShown(news != SiteNews::None);
  if (closeBtn) closeBtn->SetShown(news == SiteNews::Update);
  const int lng = Controller::instate && Controller::instate->lng == Lng::Eng ? 1 : 0;
  if (msgTxt && news != SiteNews::None) {
    std::string text = SiteNoticeText(news, retryIn, lng);
    if (msgTxt->text != text) msgTxt->text = std::move(text);
  }
}

void SiteNotice::OnPress() {
  Site* site = engine().services().site;
  if (shown_ == SiteNews::Update && site) site->TakeUpdate();
}

void SiteNotice::OnClose() { putOff_ = true; }

void SiteNotice::ReportState(StateReport& report) const {
  // Indexed by the value of SiteNews, so the order must match the enum.
  const char* names[] = {"none", "font-retry", "update"};
  report.Section("SiteNotice").Add("shown", std::string(names[static_cast<int>(shown_)])).Add("putOff", putOff_);
}

}  // namespace pt
