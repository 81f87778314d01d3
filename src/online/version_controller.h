#pragma once
// The version check: asks the service for the newest version once, on its first frame
// (the desktop's HTTP client holds the request until the start-up is over), and shows
// the update notice when this build is older. It sits on the element that
// survives scene changes, so the notice covers whatever screen is up.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/element.h"
#include "poem_tiles_version.h"

namespace pt {

class Label;

// The store link of the version reply when it names a version newer than ver for this
// device ("IOS" reads pieces 0 and 2, anything else 1 and 3); nothing otherwise, or when
// the reply has too few pieces or its version is not a number.
std::optional<std::string> NewerVersionLink(std::string_view reply, const std::string& device, float ver);
// Only web addresses are opened: the link comes from the network.
bool IsWebLink(const std::string& link);

// The game's design fixes the names and the fields' order and access, so private ones stand among the public.
class VersionController : public ComponentOf<VersionController> {
 public:
  static VersionController* instate;

  float ver = kGameVersion;
 private:
  std::string link;
 public:
  Element* VersionPanel = nullptr;
  Label* msgTxt = nullptr;
  Label* storeTxt = nullptr;
 private:
  std::string downloadLink;
  std::string device = "Android";
  std::array<std::string, 2> MsgStr = {"請下載再新版本再繼續", "Please download the new version before continuing"};
  std::array<std::string, 2> storeStr = {"往應用程式商店", "Go to App Store"};

 public:
  ~VersionController() override;
  void Awake() override;
  void Start() override;
  void OnLink();
  // "checked": the check has ended (an answer read, or the request failed).
  void ReportState(StateReport& report) const override;

 private:
  Task CheckVersion();
  bool checked_ = false;
};

}  // namespace pt
