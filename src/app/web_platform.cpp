// The browser's parts: preferences in the page's local storage, HTTP through the
// browser's fetch on the page's origin, the assets packed at /assets, and the automation
// driver fed by the page (web_main.cpp, which also runs the frame loop).
#include "app/automation.h"
#include "app/platform.h"
#include "platform/web/browser_calls.h"
#include "platform/web/browser_prefs.h"
#include "platform/web/fetch_http.h"

namespace pt::app {

namespace {

// The share sheet where the browser has one (phones), else the clipboard.
class WebSharer : public TextSharer {
 public:
  bool ShareText(const std::string& text) override { return pt_share_text(text.c_str()) != 0; }
};

class WebPlatform : public Platform {
 public:
  explicit WebPlatform(Logger* log) : prefs_(log), store_(log), http_(web::FetchConfig{}, log) {}

  Prefs& prefs() override { return prefs_; }
  TextStore& store() override { return store_; }
  HttpClient& http() override { return http_; }
  TextSharer& sharer() override { return sharer_; }
  // The service is the page's own origin, and the browser keeps the certificates.
  void UseSettings(const AppSettings&, const std::string&) override {}
  // The page hands over the commands and takes the answers (web_main.cpp sets where).
  std::unique_ptr<Automation> MakeAutomation() override {
    return std::make_unique<Automation>(Automation::AnswerSink{});
  }

 private:
  web::BrowserPrefs prefs_;
  web::BrowserTextStore store_;
  web::FetchHttp http_;
  WebSharer sharer_;
};

}  // namespace

std::unique_ptr<Platform> MakePlatform(Logger* log) { return std::make_unique<WebPlatform>(log); }

// The page's audio node asks the main thread for samples, between frames: a frame that runs
// long (a new screen's text, the first frame of a fade) must not empty it. 4096 frames are
// 85-93 ms (48 or 44.1 kHz) played from each request, against 21-23 ms with 1024.
int AudioBufferFrames() { return 4096; }

// Where the build packs the assets in the module's file system (web.cmake).
std::string DefaultAssetsFolder() { return "/assets"; }

}  // namespace pt::app
