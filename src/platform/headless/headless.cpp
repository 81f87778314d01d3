/*
 * Implements the in-memory services and drives the engine one fixed frame at a time. HeadlessApp
 * hands the engine pointers to its own members. The pointer helpers queue an event and then step a
 * frame, so the engine dispatches each event before the next one is queued.
 */
#include "platform/headless/headless.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "text/read_file.h"

namespace pt {

std::optional<std::string> MemoryResources::LoadText(const std::string& name) {
  if (auto it = texts.find(name); it != texts.end()) return it->second;
  if (folder_.empty()) return std::nullopt;
  return LoadBytes(name + ".txt");
}

std::optional<std::string> MemoryResources::LoadBytes(const std::string& path) {
  if (auto it = files.find(path); it != files.end()) return it->second;
  if (folder_.empty()) return std::nullopt;
  return ReadFile((folder_ / path).string());
}

void HeadlessAudio::Source::Play() {
  playing_ = clip_.valid();
  startUs_ = Engine::Current().timeUs();
  ++plays;
  played.push_back(clip_.id);
}

bool HeadlessAudio::Source::IsPlaying() const {
  if (!playing_) return false;
  if (loop_) return true;
  // The end is worked out on demand, not stored: a 0.3 s clip started at 2 s counts as playing
  // until engine time reaches 2.3 s.
  return Engine::Current().timeUs() < startUs_ + SecondsToUs(clip_.length);
}

AudioClip HeadlessAudio::LoadClip(const std::string& path) {
  auto it = lengths.find(path);
  // Each load gets a new id, even for a path loaded before.
  return AudioClip{next_++, it != lengths.end() ? it->second : defaultLength};
}

int ScriptedRandom::Range(int min, int max) {
  int v;
  if (!script_.empty()) {
    v = script_.front();
    script_.pop_front();
    // max is exclusive: Range(0, 3) accepts 0 to 2. When max is not above min, only the lower
    // bound is checked, so Range(2, 2) can take a scripted 2.
    if (v < min || (v >= max && max > min))
      throw std::logic_error("Scripted draw " + std::to_string(v) + " outside [" + std::to_string(min) + ", " +
                             std::to_string(max) + ")");
  } else {
    v = fallback_.Range(min, max);
  }
  draws.push_back({min, max, v});
  return v;
}

CaptureLog::CaptureLog() : echo_(std::getenv("PT_LOG") != nullptr) {}

void CaptureLog::Log(const std::string& line) {
  lines.push_back(line);
  if (echo_) std::cerr << "[log] " << line << "\n";
}

bool CaptureLog::Contains(const std::string& part) const {
  for (auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

HeadlessApp::HeadlessApp(std::filesystem::path assets) : resources(std::move(assets)) {
  Services s;
  s.prefs = &prefs;
  s.resources = &resources;
  s.audio = &audio;
  s.random = &random;
  s.links = &links;
  s.sharer = &sharer;
  s.exit = &exit;
  s.log = &log;
  s.http = &http;
  s.store = &store;
  engine_ = std::make_unique<Engine>(s);
}

// The engine goes first, while the services it points to still exist.
HeadlessApp::~HeadlessApp() { engine_.reset(); }

void HeadlessApp::Step(int frames) {
  for (int i = 0; i < frames; ++i) engine_->Frame(frameTime);
}

void HeadlessApp::RunFor(double seconds) {
  // Counts engine time, which moves at most 0.1 s a frame, so a longer frameTime needs more frames
  // than the division suggests. frameTime must be above 0 or the loop never ends.
  const int64_t end = engine_->timeUs() + SecondsToUs(seconds);
  while (engine_->timeUs() < end) Step();
}

void HeadlessApp::TapAt(Vec2 p, int id) {
  engine_->PointerDown(id, p);
  Step();
  engine_->PointerUp(id, p);
  Step();
}

void HeadlessApp::Tap(const Element* e, int id) {
  if (!e) throw std::logic_error("Tap on a missing element");
  // Brings the rectangles up to date with changes made since the last frame, before the centre is
  // taken.
  engine_->UpdateLayout();
  TapAt(e->WorldRect().Center(), id);
}

void HeadlessApp::DragTo(Vec2 from, Vec2 to, int id) {
  engine_->PointerDown(id, from);
  Step();
  constexpr int kSteps = 4;
  Vec2 last = from;
  for (int i = 1; i <= kSteps; ++i) {
    Vec2 p = from + (to - from) * (static_cast<float>(i) / kSteps);
    // Positions are in canvas units but the delta is in screen pixels: dragging from x 0 to 100 at
    // scale 2 moves 25 units a step and reports 50 pixels.
    engine_->PointerMove(id, p, (p - last) * engine_->canvasScale());
    last = p;
    Step();
  }
  engine_->PointerUp(id, to);
  Step();
}

void HeadlessApp::Drag(const Element* from, const Element* to, int id) {
  if (!from || !to) throw std::logic_error("Drag with a missing element");
  engine_->UpdateLayout();
  DragTo(from->WorldRect().Center(), to->WorldRect().Center(), id);
}

}  // namespace pt
