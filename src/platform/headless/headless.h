#pragma once
// The headless back end: deterministic, in-memory services and a frame driver with a
// fixed frame time, for tests and tools.
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/headless/fake_http.h"
#include "platform/random.h"
#include "platform/services.h"

namespace pt {

class MemoryPrefs : public Prefs {
 public:
  bool HasKey(const std::string& key) const override { return values.count(key) > 0; }
  int GetInt(const std::string& key, int fallback = 0) const override {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
  }
  void SetInt(const std::string& key, int value) override { values[key] = value; }
  std::map<std::string, int> values;
};

class MemoryTextStore : public TextStore {
 public:
  std::optional<std::string> Read(const std::string& name) override {
    auto it = texts.find(name);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  bool Write(const std::string& name, const std::string& text) override {
    ++writes;
    texts[name] = text;
    return !refuseWrites;
  }
  std::map<std::string, std::string> texts;
  int writes = 0;
  bool refuseWrites = false;
};

// Text resources from a map first, then from a folder (when one is given).
class MemoryResources : public Resources {
 public:
  explicit MemoryResources(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}
  std::optional<std::string> LoadText(const std::string& name) override;
  std::optional<std::string> LoadBytes(const std::string& path) override;
  std::map<std::string, std::string> texts;  // by resource name
  std::map<std::string, std::string> files;  // by path

 private:
  std::filesystem::path folder_;
};

// Sources that "play" for the clip's length on the engine clock.
class HeadlessAudio : public Audio {
 public:
  class Source : public AudioSource {
   public:
    void SetClip(AudioClip c) override { clip_ = c; }
    AudioClip clip() const override { return clip_; }
    void SetLoop(bool l) override { loop_ = l; }
    void Play() override;
    void Stop() override { playing_ = false; }
    bool IsPlaying() const override;
    int plays = 0;  // how many times Play started a clip
    std::vector<int> played;  // clip ids in order

   private:
    AudioClip clip_;
    bool loop_ = false;
    bool playing_ = false;
    int64_t startUs_ = 0;
  };
  AudioClip LoadClip(const std::string& path) override;
  AudioSource& Effects() override { return effects; }
  AudioSource& Music() override { return music; }
  double defaultLength = 0.3;
  std::map<std::string, double> lengths;  // by path
  Source effects, music;

 private:
  int next_ = 0;
};

// Scripted draws first (each checked against its range), then seeded draws.
class ScriptedRandom : public Random {
 public:
  explicit ScriptedRandom(uint64_t seed = 1) : fallback_(seed) {}
  void Push(int v) { script_.push_back(v); }
  void Push(std::initializer_list<int> vs) {
    for (int v : vs) script_.push_back(v);
  }
  int Range(int min, int max) override;
  struct Draw {
    int min, max, value;
  };
  std::vector<Draw> draws;  // every draw made
  size_t scriptLeft() const { return script_.size(); }

 private:
  std::deque<int> script_;
  SeededRandom fallback_;
};

class RecordingSharer : public TextSharer {
 public:
  bool ShareText(const std::string& text) override {
    shared.push_back(text);
    return true;
  }
  std::vector<std::string> shared;
};

class RecordingExit : public AppExit {
 public:
  void Quit() override { ++quits; }
  int quits = 0;
};

class RecordingLinks : public LinkOpener {
 public:
  bool Open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

// Keeps every line; also prints them when PT_LOG is set in the environment.
class CaptureLog : public Logger {
 public:
  CaptureLog();
  void Log(const std::string& line) override;
  bool Contains(const std::string& part) const;
  std::vector<std::string> lines;

 private:
  bool echo_ = false;
};

// Owns the services and an engine, and steps frames with a fixed frame time.
class HeadlessApp {
 public:
  explicit HeadlessApp(std::filesystem::path assets = {});
  ~HeadlessApp();
  Engine& engine() { return *engine_; }
  void Step(int frames = 1);
  // Steps whole frames until at least seconds have passed.
  void RunFor(double seconds);
  float frameTime = 1.0f / 60;

  // Pointer helpers: each spends frames as a person's input would.
  void Tap(const Element* e, int pointerId = 1);
  void TapAt(Vec2 p, int pointerId = 1);
  void Drag(const Element* from, const Element* to, int pointerId = 1);
  void DragTo(Vec2 from, Vec2 to, int pointerId = 1);

  MemoryPrefs prefs;
  MemoryTextStore store;
  MemoryResources resources;
  HeadlessAudio audio;
  ScriptedRandom random;
  RecordingLinks links;
  RecordingSharer sharer;
  RecordingExit exit;
  CaptureLog log;
  FakeHttp http;

 private:
  std::unique_ptr<Engine> engine_;
};

}  // namespace pt
