#pragma once
// The platform services the game reaches through narrow interfaces. The headless
// back end implements them in memory for tests; the SDL back end for real.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pt {

class HttpClient;  // platform/http.h

class Prefs {
 public:
  virtual ~Prefs() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual int GetInt(const std::string& key, int fallback = 0) const = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
};

// A picture: an asset path and its pixel size. An empty path draws a plain rectangle.
struct Picture {
  std::string path;
  int width = 0;
  int height = 0;
  bool empty() const { return path.empty(); }
  friend bool operator==(const Picture&, const Picture&) = default;
};

class Resources {
 public:
  virtual ~Resources() = default;
  // A text resource by name (the theme files "Data1_1" ... are "<name>.txt" in the assets).
  virtual std::optional<std::string> LoadText(const std::string& name) = 0;
  // Raw bytes of an asset file, by path relative to the assets folder.
  virtual std::optional<std::string> LoadBytes(const std::string& path) = 0;
  // The first n bytes of an asset file (fewer when it is shorter). Back ends that can
  // read part of a file override it; this one reads the whole file.
  virtual std::optional<std::string> LoadPrefix(const std::string& path, size_t n);
  // Reads the PNG header for the pixel size; a missing or broken file gives 0 x 0.
  Picture LoadPicture(const std::string& path);
};

struct AudioClip {
  int id = -1;
  double length = 0;  // seconds
  bool valid() const { return id >= 0; }
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void SetClip(AudioClip clip) = 0;
  virtual AudioClip clip() const = 0;
  virtual void SetLoop(bool loop) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
};

class Audio {
 public:
  virtual ~Audio() = default;
  // Loads a clip from an asset path; an invalid clip when it cannot be read.
  virtual AudioClip LoadClip(const std::string& path) = 0;
  virtual AudioSource& Effects() = 0;
  virtual AudioSource& Music() = 0;
};

class Random {
 public:
  virtual ~Random() = default;
  // Uniform integer in [min, max); min when the range is empty.
  virtual int Range(int min, int max) = 0;
};

// Small texts kept on the device by name (the unsent shares, the last name typed).
class TextStore {
 public:
  virtual ~TextStore() = default;
  virtual std::optional<std::string> Read(const std::string& name) = 0;
  // False when the text could not be kept on the device; it is still read back in this run.
  virtual bool Write(const std::string& name, const std::string& text) = 0;
};

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual bool Open(const std::string& url) = 0;
};

// Hands a short text to the player to paste or send elsewhere: the system clipboard, or
// the browser's share sheet where it has one.
class TextSharer {
 public:
  virtual ~TextSharer() = default;
  // False when the text could not be handed over.
  virtual bool ShareText(const std::string& text) = 0;
};

// Ends the program, as closing its window does. Absent where a program cannot end itself
// (a browser page).
class AppExit {
 public:
  virtual ~AppExit() = default;
  virtual void Quit() = 0;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Log(const std::string& line) = 0;
};

// The game's own files as a site serves them (the browser): fonts that arrive after the
// game has started, files that failed and are asked for again, and a newer build of the
// site. Where every file ships with the game (the desktop, tests) there is none.
class Site {
 public:
  virtual ~Site() = default;
  // Whether some character of a poem's text has no glyph yet because the poem face's full
  // font is still on its way: the game waits on its cover until it has arrived.
  virtual bool PoemGlyphsComing(std::string_view text) = 0;
  // A font failed to arrive and is asked for again in this many seconds (0 while it is
  // being asked for); negative while none has failed.
  virtual double FontRetryIn() = 0;
  // A newer build of the game has been fetched and waits to take over.
  virtual bool UpdateReady() = 0;
  // Restarts the game in the newer build.
  virtual void TakeUpdate() = 0;
};

struct Services {
  Prefs* prefs = nullptr;
  Resources* resources = nullptr;
  Audio* audio = nullptr;
  Random* random = nullptr;
  LinkOpener* links = nullptr;
  Logger* log = nullptr;
  HttpClient* http = nullptr;  // polled by the engine once per frame
  TextStore* store = nullptr;
  TextSharer* sharer = nullptr;
  AppExit* exit = nullptr;
  Site* site = nullptr;
  // The language the system or browser prefers, as it names it ("zh-TW", "en_US"); empty
  // when it does not say.
  std::string systemLanguage;
};

}  // namespace pt
