/*
 * Runs queued text commands against the live engine and writes JSON answers. Lines reach the queue
 * through Submit, from the descriptor that ReadInput drains or straight from the host, and
 * BeforeEvents hands the front command to its handler once a frame until the handler returns Done.
 * A handler keeps its place between frames in the Command itself (step, startTime, path).
 * Screenshots span both hooks: Shot raises shotDue_, AfterDraw saves and answers, and step -1
 * tells the next BeforeEvents to drop the command. The frame loop therefore has to call
 * BeforeEvents ahead of its event polling and AfterDraw once the frame is drawn.
 */
#include "app/automation.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <sstream>

#include "text/json.h"
#include "platform/state_report.h"
#include "platform/ui.h"
#include "text/strings.h"

namespace pt::app {

namespace {

constexpr double kDefaultUntilSeconds = 10;
constexpr int kDefaultDragSteps = 10;
constexpr SDL_TouchID kTouchDevice = 0x7e57;  // the driver's own touch device
constexpr float kDrawnAlpha = 0.002f;         // below this the renderer draws nothing

// ---------------------------------------------------------------- JSON

std::string Str(const std::string& s) { return JsonString(s); }

// JSON has no infinity or NaN, so those become null. Ten significant digits hide binary rounding
// noise: 0.1 + 0.2 prints as 0.3.
std::string Num(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// The visitor has an overload for bool beside the one for int64_t, so a flag prints as true and
// not as 1.
std::string Value(const StateSection::Value& v) {
  struct {
    std::string operator()(bool b) const { return Bool(b); }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return Num(d); }
    std::string operator()(const std::string& s) const { return Str(s); }
    std::string operator()(const std::vector<std::string>& list) const {
      std::string out = "[";
      for (size_t i = 0; i < list.size(); ++i) out.append(i ? "," : "").append(Str(list[i]));
      return out + "]";
    }
  } visit;
  return std::visit(visit, v);
}

// ---------------------------------------------------------------- the shown tree

struct Shown {
  // Borrowed from the engine's tree: a list of these is built afresh for each use and must not be
  // kept across frames.
  const Element* element;
  std::string path;  // names from the root; "[i]" tells apart siblings of one name
  float alpha;       // the panels' alpha multiplied down to it
};

// What the renderer draws, parents first: shown, and not faded out by a panel above.
void CollectShown(const Element& e, float alpha, const std::string& path, std::vector<Shown>& out) {
  // Returning here drops the whole subtree, so a child with its own shown flag on is still left
  // out under a hidden parent.
  if (!e.shown() || e.destroyed()) return;
  // Fades multiply on the way down: a panel at 0.5 inside another at 0.5 leaves its children at
  // 0.25.
  if (auto* panel = e.GetComponent<Panel>()) alpha *= panel->alpha;
  if (alpha <= kDrawnAlpha) return;
  out.push_back({&e, path, alpha});
  // Two passes: the first counts each name, the second numbers the repeated ones. Children Row,
  // Row, Title become Row[0], Row[1], Title. Hidden siblings are counted too, so hiding one does
  // not renumber the others.
  std::map<std::string, int> seen, count;
  for (auto& ch : e.children()) ++count[ch->name()];
  for (auto& ch : e.children()) {
    std::string p = path + "/" + ch->name();
    if (count[ch->name()] > 1) p += "[" + std::to_string(seen[ch->name()]++) + "]";
    CollectShown(*ch, alpha, p, out);
  }
}

std::vector<Shown> ShownElements(const Engine& engine) {
  std::vector<Shown> out;
  for (const Element* c : engine.Canvases()) CollectShown(*c, 1, c->name(), out);
  return out;
}

// NAME is an element's name, its whole path, or the end of its path after a "/".
bool Matches(const Shown& s, const std::string& name) {
  if (s.element->name() == name || s.path == name) return true;
  // The character before the match must be a slash: Panel/Ok fits Menu/Panel/Ok but not
  // Menu/SidePanel/Ok. The size test comes first because it keeps the index from wrapping below
  // zero.
  return s.path.size() > name.size() && s.path.ends_with(name) && s.path[s.path.size() - name.size() - 1] == '/';
}

// The results point into shown, which must outlive them and must not grow meanwhile.
std::vector<const Shown*> Find(const std::vector<Shown>& shown, const std::string& name) {
  std::vector<const Shown*> out;
  for (const Shown& s : shown)
    if (Matches(s, name)) out.push_back(&s);
  return out;
}

// The first match wins, so the order matters: a button that also carries an Image or a Panel is
// still reported as a button.
const char* Kind(const Element& e) {
  if (e.GetComponent<Button>()) return "button";
  if (e.GetComponent<Toggle>()) return "toggle";
  if (e.GetComponent<InputField>()) return "input";
  if (e.GetComponent<Label>()) return "label";
  if (auto* img = e.GetComponent<Image>()) return img->picture.empty() ? "image" : "picture";
  if (e.GetComponent<Canvas>()) return "canvas";
  if (e.GetComponent<Panel>()) return "panel";
  return "group";
}

// The element that handles a press need not be the one that is hit: a visible descendant can be
// the hit target for it, hence the search downwards.
bool AnyHitTarget(const Element& e) {
  if (IsHitTarget(e)) return true;
  for (auto& ch : e.children())
    if (ch->shown() && AnyHitTarget(*ch)) return true;
  return false;
}

// Handles pointer input itself, can be hit, and no panel above it shuts input off.
bool TakesInput(const Element& e) {
  bool handles = false;
  for (auto& c : e.components()) handles = handles || c->HandlesClick() || c->HandlesDrag() || c->HandlesDrop();
  if (!handles || !AnyHitTarget(e)) return false;
  if (auto* b = e.GetComponent<Button>(); b && !b->interactable) return false;
  if (auto* t = e.GetComponent<Toggle>(); t && !t->interactable) return false;
  // Starts at e itself, so its own refusal counts as well as that of an ancestor.
  for (const Element* a = &e; a; a = a->parent())
    if (RefusesInput(*a)) return false;
  return true;
}

// No press reaches e: at its middle and at four points a quarter in from its corners the
// engine's hit test finds an element outside e's own (a card or a shade drawn over it, the
// edge of the list that clips it).
bool Covered(const Engine& engine, const Element& e) {
  // For a rect of 100 by 40 at the origin the probes are (50,20), (25,10), (75,10), (25,30) and
  // (75,30). Walking up from each hit makes a descendant count as e's own, and one such hit is
  // enough. Probes that find nothing at all leave e covered.
  const Rect r = e.WorldRect();
  for (Vec2 f : {Vec2{0.5f, 0.5f}, Vec2{0.25f, 0.25f}, Vec2{0.75f, 0.25f}, Vec2{0.25f, 0.75f}, Vec2{0.75f, 0.75f}})
    for (const Element* hit = engine.HitTest({r.x + r.w * f.x, r.y + r.h * f.y}); hit; hit = hit->parent())
      if (hit == &e) return false;
  return true;
}

// Window pixels to a tenth.
std::string Px(float v) { return Num(std::round(static_cast<double>(v) * 10) / 10); }

std::string Rect4(const PixelRect& r) { return "[" + Px(r.x) + "," + Px(r.y) + "," + Px(r.w) + "," + Px(r.h) + "]"; }

// Returns a fragment that starts with a comma, because Answer splices it in after the cmd field
// and adds the closing brace.
std::string TreeJson(const AutomationView& v) {
  std::string out = ",\"scene\":" + Str(v.engine.sceneName()) + ",\"elements\":[";
  bool first = true;
  for (const Shown& s : ShownElements(v.engine)) {
    const Element& e = *s.element;
    out += first ? "{" : ",{";
    first = false;
    out += "\"name\":" + Str(e.name()) + ",\"path\":" + Str(s.path) + ",\"kind\":" + Str(Kind(e));
    if (auto* l = e.GetComponent<Label>()) {
      out += ",\"text\":" + Str(l->text);
      if (v.measurer && !l->text.empty()) {
        // The smallest size the renderer draws the label's pieces at, shrinking to fit included.
        const PixelRect box = v.lb.ToWindow(e.WorldRect());
        const sdl::TextLayout layout = sdl::LayoutText(sdl::RequestFor(*l, v.lb.scale, box.w, box.h), *v.measurer);
        int px = 0;
        // Zero stands for "no run seen yet"; without that case the minimum would stay at 0 and px
        // would be left out.
        for (const sdl::PlacedRun& run : layout.runs) px = px == 0 ? run.px : std::min(px, run.px);
        if (px > 0) out += ",\"px\":" + std::to_string(px);
      }
    }
    else if (e.GetComponent<Button>() || e.GetComponent<Toggle>())
      if (auto* caption = e.GetComponentInChildren<Label>()) out += ",\"text\":" + Str(caption->text);
    if (auto* t = e.GetComponent<Toggle>()) out += ",\"on\":" + Bool(t->isOn);
    if (auto* f = e.GetComponent<InputField>()) out += ",\"text\":" + Str(f->text);
    // Written only for faded elements and rounded to three places, so a missing alpha means 1.
    if (s.alpha < 1) out += ",\"alpha\":" + Num(std::round(static_cast<double>(s.alpha) * 1000) / 1000);
    const bool input = TakesInput(e);
    out += ",\"rect\":" + Rect4(v.lb.ToWindow(e.WorldRect())) + ",\"input\":" + Bool(input);
    // Tested only for elements that take input, which spares the others up to five hit tests each.
    if (input && Covered(v.engine, e)) out += ",\"covered\":true";
    out += "}";
  }
  return out + "]";
}

// Walks all roots rather than the shown list, so components on hidden or faded elements report
// too; only destroyed subtrees are skipped.
std::string StateJson(const AutomationView& v) {
  StateReport report;
  // A lambda cannot name itself, so it receives itself as the first argument in order to recurse.
  auto walk = [&](auto&& self, const Element& e) -> void {
    if (e.destroyed()) return;
    for (auto& c : e.components()) c->ReportState(report);
    for (auto& ch : e.children()) self(self, *ch);
  };
  for (auto& r : v.engine.roots()) walk(walk, *r);
  std::string out = ",\"scene\":" + Str(v.engine.sceneName()) + ",\"time\":" + Num(v.engine.time()) +
                    ",\"frame\":" + std::to_string(v.engine.frameCount()) + ",\"controllers\":{";
  bool firstSection = true;
  for (const StateSection& s : report.sections()) {
    out.append(firstSection ? "" : ",").append(Str(s.name)).append(":{");
    firstSection = false;
    bool firstField = true;
    for (const auto& [key, value] : s.fields) {
      out.append(firstField ? "" : ",").append(Str(key)).append(":").append(Value(value));
      firstField = false;
    }
    out += "}";
  }
  return out + "}";
}

// ---------------------------------------------------------------- words and events

std::vector<std::string> Words(const std::string& line) {
  // Splits on any run of white space, a trailing carriage return included, so the words never hold
  // one.
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Refuses infinities and NaN, so the range checks and casts in the handlers work on finite
// numbers. A NaN would slip past a test such as seconds < 0.
bool ParseFloat(const std::string& s, double& out) {
  return ParseNumber(s, out) && std::isfinite(out);
}

void Push(SDL_Event& e) {
  e.common.timestamp = SDL_GetTicks();
  // SDL copies the event into its queue, so callers can pass a local one.
  SDL_PushEvent(&e);
}

// A press, moves and a release along points (window pixels), by mouse or by finger.
void PushPointer(const AutomationView& v, Uint32 kind, Vec2 at, Vec2 from, bool finger, int fingerId) {
  SDL_Event e{};
  e.type = kind;
  const Uint32 window = v.window ? SDL_GetWindowID(v.window) : 0;
  if (finger) {
    // SDL gives finger positions as fractions of the window: x 400 in a window 800 wide becomes
    // 0.5. The floor of 1 prevents a division by zero when the window has no size.
    const float w = static_cast<float>(std::max(1, v.lb.windowWidth));
    const float h = static_cast<float>(std::max(1, v.lb.windowHeight));
    e.tfinger.touchId = kTouchDevice;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = at.x / w;
    e.tfinger.y = at.y / h;
    e.tfinger.dx = (at.x - from.x) / w;
    e.tfinger.dy = (at.y - from.y) / h;
    e.tfinger.pressure = kind == SDL_FINGERUP ? 0.f : 1.f;
    e.tfinger.windowID = window;
  } else {
    // Mouse positions are window points; the renderer's pixels may be denser.
    const int x = static_cast<int>(std::lround(at.x / v.pixelsPerPoint.x));
    const int y = static_cast<int>(std::lround(at.y / v.pixelsPerPoint.y));
    if (kind == SDL_MOUSEMOTION) {
      e.motion.windowID = window;
      // The left button is reported as held because motions are pushed only between a press and
      // its release.
      e.motion.state = SDL_BUTTON_LMASK;
      e.motion.x = x;
      e.motion.y = y;
      // The difference of two rounded positions, not a rounded difference, so the relative moves
      // add up to the whole distance. At one pixel a point, stops at 0, 0.4, 0.8 and 1.2 give
      // moves of 0, 1 and 0, which sum to 1; rounding each 0.4 by itself would give 0.
      e.motion.xrel = x - static_cast<int>(std::lround(from.x / v.pixelsPerPoint.x));
      e.motion.yrel = y - static_cast<int>(std::lround(from.y / v.pixelsPerPoint.y));
    } else {
      e.button.windowID = window;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = kind == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
    }
  }
  Push(e);
}

// Wheel notches (fractions too) at a window pixel; positive y scrolls towards the top.
void PushWheel(const AutomationView& v, Vec2 at, float notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = v.window ? SDL_GetWindowID(v.window) : 0;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  // The whole-number field loses small fractions: 0.4 notches is 0 here and survives only in
  // preciseY, where SDL has that field.
  e.wheel.y = static_cast<Sint32>(std::lround(notches));
#if SDL_VERSION_ATLEAST(2, 0, 18)
  e.wheel.preciseY = notches;
#endif
#if SDL_VERSION_ATLEAST(2, 26, 0)
  e.wheel.mouseX = static_cast<int>(std::lround(at.x / v.pixelsPerPoint.x));
  e.wheel.mouseY = static_cast<int>(std::lround(at.y / v.pixelsPerPoint.y));
#endif
  Push(e);
}

void PushKey(Uint32 kind, SDL_Keycode key) {
  SDL_Event e{};
  e.type = kind;
  e.key.state = kind == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  // Derived from the key through the current keyboard layout, so code that looks at the scancode
  // sees the matching physical key.
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  Push(e);
}

void PushText(const std::string& text) {
  // One byte less than the field holds, which leaves room for the terminating NUL.
  for (const std::string& piece : TextEventPieces(text, sizeof(SDL_TextInputEvent::text) - 1)) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::copy(piece.begin(), piece.end(), e.text.text);
    Push(e);
  }
}

}  // namespace

// The pieces joined together give the text back unchanged. maxBytes must be at least 1, since a
// limit of 0 would never advance. With a limit of 4, "abc" followed by a two-byte character is cut
// after "abc": the byte at offset 4 is a continuation byte, so the cut moves back to offset 3.
std::vector<std::string> TextEventPieces(const std::string& text, size_t maxBytes) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t n = std::min(maxBytes, text.size() - at);
    // Back off to the start of a character (UTF-8 continuation bytes are 10xxxxxx).
    while (n > 0 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
    // Also reached when one character is longer than maxBytes. Without it the loop would push
    // empty pieces for ever.
    if (n == 0) n = std::min(maxBytes, text.size() - at);  // not UTF-8: cut at the limit
    out.push_back(text.substr(at, n));
    at += n;
  }
  return out;
}

Automation::Automation(int in, std::FILE* out)
    : in_(in), answers_([out](const std::string& json) {
        // The flush matters when out is a pipe or a file: a reader waiting for this answer before
        // sending its next command would otherwise wait on a buffered line.
        std::fputs((json + "\n").c_str(), out);
        std::fflush(out);
      }) {
  // ReadInput reads until the descriptor reports nothing left; on a blocking one that last read
  // would stall the frame. The flags already set are kept.
  const int flags = fcntl(in_, F_GETFL);
  if (flags >= 0) fcntl(in_, F_SETFL, flags | O_NONBLOCK);
}

// in_ stays -1, so ReadInput and InputReady return at once and inputEnded_ stays false: an empty
// queue does not end the run here, only the quit command does.
Automation::Automation(AnswerSink answers) : answers_(std::move(answers)) {}

void Automation::Submit(const std::string& line) {
  Command c;
  c.args = Words(line);
  c.line = line;
  // Text types the rest of the raw line and Answer echoes it, so the carriage return of a CRLF
  // line must go.
  if (!c.line.empty() && c.line.back() == '\r') c.line.pop_back();
  // A blank line has no words and is dropped without an answer. This also guarantees that args[0]
  // exists for Advance.
  if (!c.args.empty()) queue_.push_back(std::move(c));
}

bool Automation::InputReady() const {
  if (in_ < 0 || inputEnded_) return false;
  pollfd fd{in_, POLLIN, 0};
  // A zero timeout makes this a pure check. A hang-up also counts as ready, so the frame loop gets
  // to ReadInput, which then notices the end.
  return poll(&fd, 1, 0) > 0;
}

void Automation::ReadInput() {
  if (in_ < 0 || inputEnded_) return;
  char buf[4096];
  while (true) {
    const ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
      continue;
    }
    // Zero bytes mean the end of the input. An interrupted read is tried again, an empty one ends
    // the loop until the next frame, and any other error is treated like the end.
    if (n == 0) inputEnded_ = true;
    else if (errno == EINTR) continue;
    else if (errno != EAGAIN && errno != EWOULDBLOCK) inputEnded_ = true;
    break;
  }
  size_t nl;
  // Only full lines are submitted: after "tap A", a newline and "ta", the queue gets "tap A" and
  // "ta" waits in pending_ for its remainder.
  while ((nl = pending_.find('\n')) != std::string::npos) {
    Submit(pending_.substr(0, nl));
    pending_.erase(0, nl + 1);
  }
  if (inputEnded_ && !pending_.empty()) {  // a last line without its newline
    Submit(pending_);
    pending_.clear();
  }
}

// fields is either empty or begins with a comma, since it goes straight in front of the closing
// brace.
void Automation::Answer(const Command& c, bool ok, const std::string& fields) {
  if (answers_) answers_("{\"ok\":" + Bool(ok) + ",\"cmd\":" + Str(c.line) + fields + "}");
}

void Automation::BeforeEvents(const AutomationView& view) {
  ReadInput();
  // Commands run one after the other; those that finish at once (tree, state, errors)
  // let the next one start in the same frame.
  while (!queue_.empty() && !quit_) {
    // The reference stays valid if the answer sink calls Submit, because push_back on a deque does
    // not move its elements.
    Command& c = queue_.front();
    // Step -1 skips the handler, so a finished screenshot is removed without a second answer. A
    // command still Going stays in front and holds back those behind it.
    if (c.step >= 0 && Advance(c, view) == Progress::Going) break;
    queue_.pop_front();
  }
  if (inputEnded_ && queue_.empty()) quit_ = true;
}

void Automation::AfterDraw(const AutomationView& view) {
  if (!shotDue_ || queue_.empty()) return;
  // Cleared before saving, so a failed save is answered once and not tried again on the next
  // frame.
  shotDue_ = false;
  Command& c = queue_.front();
  std::string error;
  // A view with no saveShot gets the failure answer instead of a call on an empty function.
  // args[1] exists because Shot checked the count.
  if (view.saveShot && view.saveShot(c.args[1], error))
    Answer(c, true, ",\"path\":" + Str(c.args[1]) + ",\"frame\":" + std::to_string(view.engine.frameCount()));
  else
    Answer(c, false, ",\"error\":" + Str("screenshot failed: " + error));
  c.step = -1;  // answered; taken off before the next frame's events
}

// One row a command: its verb, how it is written, what it does, and its handler. The help
// verb and docs/controls.md list these rows.
struct Automation::Row {
  const char* verb;
  const char* usage;  // its forms, " | " between them
  const char* does;
  // Returns Going to be called again next frame, or Done after giving the command's answer. tap,
  // drag and touch share one handler, which tells them apart by args[0].
  Progress (Automation::*handler)(Command&, const AutomationView&);
};

const std::vector<Automation::Row>& Automation::Rows() {
  static const std::vector<Row> rows = {
      {"tree", "tree", "every shown element: name, path, kind, text, rect, input", &Automation::Tree},
      {"tap", "tap NAME | tap X Y", "mouse press and release (window pixels)", &Automation::Pointer},
      {"drag", "drag X1 Y1 X2 Y2 [STEPS] | drag NAME1 NAME2 [STEPS]", "mouse drag, one motion a frame",
       &Automation::Pointer},
      {"touch", "touch tap ... | touch drag ...", "the same with a finger", &Automation::Pointer},
      {"wheel", "wheel X Y NOTCHES", "mouse wheel at a window pixel; NOTCHES below 0 scroll down the page",
       &Automation::Wheel},
      {"key", "key NAME", "a key press, SDL's key names (Escape, Return, AC Back)", &Automation::Key},
      {"text", "text UTF8", "typed text (the rest of the line)", &Automation::Text},
      {"wait", "wait SECONDS", "waits SECONDS of game time", &Automation::Wait},
      {"until", "until NAME shown|hidden [TIMEOUT]", "waits until NAME is drawn (or is not); default 10 s of game time",
       &Automation::Until},
      {"state", "state", "the live controllers' own state (Component::ReportState)", &Automation::State},
      {"shot", "shot PATH", "PNG of the next frame drawn", &Automation::Shot},
      {"help", "help", "these commands", &Automation::Help},
      {"quit", "quit", "ends the run", &Automation::Quit},
  };
  return rows;
}

std::vector<AutomationCommand> Automation::Commands() {
  std::vector<AutomationCommand> out;
  for (const Row& r : Rows()) out.push_back({r.verb, r.usage, r.does});
  return out;
}

Automation::Progress Automation::Advance(Command& c, const AutomationView& v) {
  for (const Row& r : Rows())
    if (c.args[0] == r.verb) return (this->*r.handler)(c, v);
  return Fail(c, "unknown command " + c.args[0] + " (try help)");
}

// Returns Done so that a handler can write "return Fail(...)": the failed command leaves the queue
// and the next one runs.
Automation::Progress Automation::Fail(Command& c, const std::string& why) {
  Answer(c, false, ",\"error\":" + Str(why));
  return Progress::Done;
}

Automation::Progress Automation::Tree(Command& c, const AutomationView& v) {
  Answer(c, true, TreeJson(v));
  return Progress::Done;
}

Automation::Progress Automation::State(Command& c, const AutomationView& v) {
  Answer(c, true, StateJson(v));
  return Progress::Done;
}

Automation::Progress Automation::Help(Command& c, const AutomationView&) {
  std::string list;
  for (const Row& r : Rows())
    list.append(list.empty() ? "" : ",")
        .append("{\"verb\":" + Str(r.verb) + ",\"usage\":" + Str(r.usage) + ",\"does\":" + Str(r.does) + "}");
  Answer(c, true, ",\"commands\":[" + list + "]");
  return Progress::Done;
}

Automation::Progress Automation::Quit(Command& c, const AutomationView&) {
  Answer(c, true, "");
  // Stops the loop in BeforeEvents, so commands queued behind this one are neither run nor
  // answered.
  quit_ = true;
  return Progress::Done;
}

Automation::Progress Automation::Shot(Command& c, const AutomationView&) {
  if (c.args.size() != 2) return Fail(c, "shot wants PATH");
  // Harmless to repeat: if no draw follows in this frame, the next BeforeEvents calls the handler
  // again and the request simply stands.
  shotDue_ = true;
  c.step = 1;
  return Progress::Going;
}

Automation::Progress Automation::Wait(Command& c, const AutomationView& v) {
  const std::vector<std::string>& a = c.args;
  double seconds = 0;
  if (a.size() != 2 || !ParseFloat(a[1], seconds) || seconds < 0) return Fail(c, "wait wants SECONDS >= 0");
  if (c.step++ == 0) c.startTime = v.engine.time();
  // The small tolerance absorbs rounding in summed frame times: ten steps of 0.1 add up to just
  // under 1, and a wait of 1 should not cost another frame for that.
  if (v.engine.time() + 1e-9 < c.startTime + seconds) return Progress::Going;
  Answer(c, true, ",\"time\":" + Num(v.engine.time()));
  return Progress::Done;
}

Automation::Progress Automation::Until(Command& c, const AutomationView& v) {
  const std::vector<std::string>& a = c.args;
  double timeout = kDefaultUntilSeconds;
  // This test also fills timeout from the fourth word; with three words the default stays.
  if (a.size() < 3 || a.size() > 4 || (a[2] != "shown" && a[2] != "hidden") ||
      (a.size() == 4 && (!ParseFloat(a[3], timeout) || timeout < 0)))
    return Fail(c, "until wants NAME shown|hidden [TIMEOUT]");
  if (c.step++ == 0) c.startTime = v.engine.time();
  const bool shown = !Find(ShownElements(v.engine), a[1]).empty();
  const double waited = v.engine.time() - c.startTime;
  // Checked before the timeout, so a timeout of 0 is a single look that succeeds or fails at once.
  // One match is enough for shown, while hidden needs all matches gone.
  if (shown == (a[2] == "shown")) {
    Answer(c, true, ",\"waited\":" + Num(waited));
    return Progress::Done;
  }
  if (waited >= timeout) return Fail(c, a[1] + " still " + (shown ? "shown" : "hidden") + " after " + Num(waited) + " s");
  return Progress::Going;
}

Automation::Progress Automation::Key(Command& c, const AutomationView&) {
  const std::vector<std::string>& a = c.args;
  if (a.size() < 2) return Fail(c, "key wants NAME");
  // Some of SDL's names hold a space ("AC Back"): the name is the rest of the line.
  std::string name = a[1];
  for (size_t i = 2; i < a.size(); ++i) name += " " + a[i];
  const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  if (key == SDLK_UNKNOWN) return Fail(c, "unknown key " + name + " (SDL's key names: Escape, Return, AC Back, ...)");
  // Press, release and answer fall in three successive frames, so code that looks at the key once
  // a frame sees it held.
  if (c.step == 0) PushKey(SDL_KEYDOWN, key);
  if (c.step == 1) PushKey(SDL_KEYUP, key);
  if (c.step++ < 2) return Progress::Going;
  Answer(c, true, "");
  return Progress::Done;
}

Automation::Progress Automation::Wheel(Command& c, const AutomationView& v) {
  const std::vector<std::string>& a = c.args;
  double x = 0, y = 0, n = 0;
  if (a.size() != 4 || !ParseFloat(a[1], x) || !ParseFloat(a[2], y) || !ParseFloat(a[3], n))
    return Fail(c, "wheel wants X Y NOTCHES");
  if (c.step == 0) PushWheel(v, {static_cast<float>(x), static_cast<float>(y)}, static_cast<float>(n));
  // The answer waits for the next frame, when the scroll has had its chance to take effect.
  if (c.step++ < 1) return Progress::Going;
  Answer(c, true, "");
  return Progress::Done;
}

Automation::Progress Automation::Text(Command& c, const AutomationView&) {
  // The first "text" in the line is the verb itself, even when the typed words contain it again.
  const size_t at = c.line.find("text") + 4;
  // Skips exactly one separator and keeps any further spaces: with two spaces before "hi", the
  // text typed is " hi".
  const std::string text = at < c.line.size() ? c.line.substr(at + 1) : std::string();
  if (c.step++ == 0) {
    PushText(text);
    return Progress::Going;
  }
  Answer(c, true, "");
  return Progress::Done;
}

// Pointer gestures: tap and drag, by mouse or with "touch" first by finger.
Automation::Progress Automation::Pointer(Command& c, const AutomationView& v) {
  const std::vector<std::string>& a = c.args;
  const bool finger = a[0] == "touch";
  // A leading "touch" shifts the words by one: in "touch drag A B" the gesture is args[1] and its
  // operands start at args[2].
  const size_t base = finger ? 1 : 0;
  const std::string gesture = a.size() > base ? a[base] : "";
  if (gesture != "tap" && gesture != "drag") return Fail(c, "touch wants tap or drag");
  // The path in window pixels: every point of it, read when the gesture starts.
  if (c.step == 0) {
    std::vector<std::string> rest(a.begin() + static_cast<std::ptrdiff_t>(base) + 1, a.end());
    std::vector<Vec2> ends;
    std::string hitName;
    const std::vector<Shown> shown = ShownElements(v.engine);
    // Resolves a name to the middle of its element and returns an error text, empty on success.
    // Several matches are an error listing up to four paths, so the caller can choose a longer
    // name.
    auto place = [&](const std::string& name, Vec2& out) -> std::string {
      const std::vector<const Shown*> found = Find(shown, name);
      if (found.empty()) return "no shown element " + name;
      if (found.size() > 1) {
        std::string list;
        for (size_t i = 0; i < found.size() && i < 4; ++i) list.append(i ? ", " : "").append(found[i]->path);
        return std::to_string(found.size()) + " shown elements match " + name + ": " + list + (found.size() > 4 ? ", ..." : "");
      }
      const PixelRect r = v.lb.ToWindow(found[0]->element->WorldRect());
      out = {r.x + r.w / 2, r.y + r.h / 2};
      return {};
    };
    int steps = kDefaultDragSteps;
    const size_t want = gesture == "tap" ? 1 : 2;
    std::vector<double> nums;
    for (const std::string& w : rest) {
      double d = 0;
      if (ParseFloat(w, d)) nums.push_back(d);
    }
    // Coordinates need every word to be a number: "drag 10 20 110 20 5" runs from (10,20) to
    // (110,20) in 5 steps. Otherwise the word count decides, so "tap 7" looks for an element named
    // 7.
    if (nums.size() == rest.size() && (rest.size() == want * 2 || (gesture == "drag" && rest.size() == 5))) {
      for (size_t i = 0; i < want; ++i) ends.push_back({static_cast<float>(nums[2 * i]), static_cast<float>(nums[2 * i + 1])});
      if (rest.size() == 5) steps = static_cast<int>(nums[4]);
    } else if (rest.size() == want || (gesture == "drag" && rest.size() == 3 && nums.size() == 1)) {
      for (size_t i = 0; i < want; ++i) {
        Vec2 p;
        if (std::string err = place(rest[i], p); !err.empty()) return Fail(c, err);
        ends.push_back(p);
      }
      if (rest.size() == 3) steps = static_cast<int>(nums[0]);
    } else {
      return Fail(c, gesture == "tap" ? "tap wants NAME or X Y" : "drag wants X1 Y1 X2 Y2 [STEPS] or NAME1 NAME2 [STEPS]");
    }
    if (steps < 1 || steps > 1000) return Fail(c, "STEPS wants 1 to 1000");
    // A drag from x 0 to 100 in 4 steps gets the points 0, 25, 50, 75 and 100, each computed from
    // the ends so that rounding does not build up. A tap gets its one point twice, so the path has
    // at least two points and the step logic below fits both.
    c.path = {ends.front()};
    if (gesture == "drag")
      for (int i = 1; i <= steps; ++i)
        c.path.push_back(ends[0] + (ends[1] - ends[0]) * (static_cast<float>(i) / static_cast<float>(steps)));
    else
      c.path.push_back(ends.front());
    const Element* hit = v.engine.HitTest(v.lb.ToCanvas(ends.front()));
    // Taken before the press, which may change the tree, and kept as a name because the element
    // may be gone when the answer is written.
    c.pressed = hit ? hit->name() : "";
    c.finger = finger ? nextFinger_++ : 0;
  }
  const size_t points = c.path.size();
  auto point = [&](size_t i) { return c.path[i]; };
  // The step before counting up serves as the index into the path. Failures return above this
  // line, so a gesture that has pressed also runs on to its release.
  const size_t s = static_cast<size_t>(c.step++);
  if (s == 0) {
    PushPointer(v, finger ? SDL_FINGERDOWN : SDL_MOUSEBUTTONDOWN, point(0), point(0), finger, c.finger);
    return Progress::Going;
  }
  if (s < points - 1) {  // drags: one motion a frame to the points between
    PushPointer(v, finger ? SDL_FINGERMOTION : SDL_MOUSEMOTION, point(s), point(s - 1), finger, c.finger);
    return Progress::Going;
  }
  if (s == points - 1) {
    const Vec2 last = point(points - 1);
    // A tap has two points and sends no motion. A longer drag makes its last move in the frame of
    // the release, so the pointer is already at the end when it lets go.
    if (points > 2) PushPointer(v, finger ? SDL_FINGERMOTION : SDL_MOUSEMOTION, last, point(points - 2), finger, c.finger);
    PushPointer(v, finger ? SDL_FINGERUP : SDL_MOUSEBUTTONUP, last, last, finger, c.finger);
    return Progress::Going;
  }
  // Reached one frame after the release, so a tree or state command next in the queue sees its
  // effects.
  const Vec2 from = point(0), to = point(points - 1);
  Answer(c, true, ",\"from\":[" + Px(from.x) + "," + Px(from.y) + "],\"to\":[" + Px(to.x) + "," + Px(to.y) +
                      "],\"pressed\":" + Str(c.pressed));
  return Progress::Done;
}

}  // namespace pt::app
