/*
 * Asks the service for the newest version and shows the update panel when this build is older.
 * Awake has to run before Start, as it sets the address, device and version that CheckVersion
 * uses. The check is a task, so Start does not wait for the reply before it fills in the texts. A
 * newer version leaves its link in downloadLink, which OnLink opens if it is a web address.
 */
#include "online/version_controller.h"

#include <cmath>

#include "core/controller.h"
#include "core/settings.h"
#include "online/leaderboard.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/state_report.h"
#include "platform/ui.h"
#include "text/strings.h"

namespace pt {

VersionController* VersionController::instate = nullptr;

namespace {
// Leaves out untouched on failure; infinities and NaN count as failures.
bool ReadNumber(std::string_view s, float& out) {
  float v = 0;
  if (!ParseReplyNumber(s, v, std::chars_format::fixed) || !std::isfinite(v)) return false;
  out = v;
  return true;
}
}  // namespace

std::optional<std::string> NewerVersionLink(std::string_view reply, const std::string& device, float ver) {
  const std::vector<std::string_view> pieces = SplitView(reply, ",");
  if (pieces.size() < 4) return std::nullopt;
  const bool ios = device == "IOS";
  float newest = 0;
  if (!ReadNumber(pieces[ios ? 0 : 1], newest)) return std::nullopt;
  // For an Android device at ver 1.2, the reply "1.1,1.3,a,b" has 1.3 as its newest version and
  // gives "b"; at ver 1.3 the two are equal and no link is returned.
  if (!(ver < newest)) return std::nullopt;
  return std::string(Trim(pieces[ios ? 2 : 3]));
}

bool IsWebLink(const std::string& l) {
  auto starts = [&](const char* p) {
    const std::string_view pre(p);
    // The prefix alone is no address: at least one character must follow it.
    if (l.size() <= pre.size()) return false;
    for (size_t i = 0; i < pre.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(l[i])) != pre[i]) return false;
    return true;
  };
  return (starts("https://") || starts("http://")) && l.find_first_of(" \t\r\n") == std::string::npos;
}

VersionController::~VersionController() {
  if (instate == this) instate = nullptr;
}

void VersionController::Awake() {
  if (instate && instate != this) return;  // a second first scene: its element is going away
  instate = this;
  const AppSettings& s = AppSettings::Current();
  ver = s.version;
  device = s.device;
  link = ServiceUrl(kVersionPath);
}

void VersionController::Start() {
  // Hidden before the check begins, because CheckVersion is what shows it.
  if (VersionPanel) VersionPanel->SetShown(false);
  StartTask(CheckVersion());
  const int lng = Controller::instate && Controller::instate->lng == Lng::Eng ? 1 : 0;
  if (msgTxt) msgTxt->text = MsgStr[static_cast<size_t>(lng)];
  if (storeTxt) storeTxt->text = storeStr[static_cast<size_t>(lng)];
}

Task VersionController::CheckVersion() {
  HttpClient* http = engine().services().http;
  if (!http) {
    checked_ = true;
    co_return;
  }
  HttpRequest request = http->Get(link);
  co_await Completion{request};
  // Set before the result is looked at, so a failed request also counts as an ended check.
  checked_ = true;
  if (!request.ok()) {
    engine().Log("version: " + request.error());
    co_return;
  }
  std::optional<std::string> store = NewerVersionLink(request.text(), device, ver);
  if (!store) co_return;
  downloadLink = *store;
  engine().Log("version: a newer version is out; store link " + downloadLink);
  if (VersionPanel) VersionPanel->SetShown(true);
}

void VersionController::ReportState(StateReport& report) const {
  report.Section("VersionController").Add("checked", checked_).Add("notice", VersionPanel && VersionPanel->shown());
}

void VersionController::OnLink() {
  if (!IsWebLink(downloadLink)) {
    engine().Log("version: store link is not a web address, not opened: " + downloadLink);
    return;
  }
  if (LinkOpener* links = engine().services().links) links->Open(downloadLink);
}

}  // namespace pt
