#pragma once
// The engine: frame clock, components' life cycle, frame tasks, delayed calls, the
// scene registry and loader, pointer dispatch and layout. One per program, on the
// main thread; Engine::Current() reaches it.
//
// Frame order: Start of new components -> layout -> queued input dispatched as pointer events ->
// Update of live components in creation order -> frame tasks whose waits are over ->
// due delayed calls -> frame hooks (HTTP poll) -> requested scene load -> destroyed
// elements released -> layout. Rendering follows, done by the back end.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/element.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace pt {

class Engine {
 public:
  explicit Engine(Services services);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static bool HasCurrent();

  Services& services() { return services_; }
  void Log(const std::string& line);

  // --- time (sampled once per frame)
  // The longest step animation takes: after a stall (a debugger, a slow disk, a weak
  // device) fades and delayed calls move one long step on instead of jumping ahead.
  static constexpr double kMaxStepSeconds = 0.1;
  // The frame's step for animation, fades and engine time: at most kMaxStepSeconds.
  float deltaTime() const { return delta_; }
  // The frame's whole length, for clocks that follow the wall (the game clock).
  double realDeltaTime() const { return realDelta_; }
  double time() const { return static_cast<double>(nowUs_) / 1e6; }
  int64_t timeUs() const { return nowUs_; }
  uint64_t frameCount() const { return frame_; }

  // --- scenes
  using SceneBuilder = std::function<void(Engine&)>;
  void RegisterScene(const std::string& name, SceneBuilder build);
  bool HasScene(const std::string& name) const { return scenes_.count(name) > 0; }
  // Takes effect at the end of the current frame (or of the next one when called
  // between frames). Every root not marked to survive is destroyed, then the scene is built.
  void LoadScene(const std::string& name);
  // Builds a scene at once; for start-up only: inside a frame it would release the
  // components whose code is running, so there it throws std::logic_error.
  void LoadSceneNow(const std::string& name);
  bool inFrame() const { return inFrame_; }
  const std::string& sceneName() const { return sceneName_; }
  // Scenes loaded so far (the same scene loaded again counts again).
  uint64_t scenesLoaded() const { return scenesLoaded_; }
  const std::string& pendingScene() const { return pendingScene_; }

  Element* CreateRoot(const std::string& name);
  void MarkSurvivor(Element* e);  // marks e's root to survive scene loads
  const std::vector<std::unique_ptr<Element>>& roots() const { return roots_; }
  // A template lives outside the scene: no life cycle, no drawing, no input. Templates
  // end with their scene.
  Element* CreateTemplate(const std::string& name);
  // Deep copy of a template (or of any element) with its components, under parent.
  Element* Instantiate(const Element& original, Element* parent);
  // Detaches at once and releases at the end of the frame; its components get OnDestroy.
  void Destroy(Element* e);

  // --- frame
  // elapsedSeconds: time since the last frame, as the host measured it.
  void Frame(double elapsedSeconds);
  using Hook = std::function<void()>;
  void AddFrameHook(Hook hook) { hooks_.push_back(std::move(hook)); }

  // --- input (queued, dispatched during the next frame)
  void PointerDown(int id, Vec2 canvasPos);
  void PointerMove(int id, Vec2 canvasPos, Vec2 screenDelta);
  void PointerUp(int id, Vec2 canvasPos);
  void TextInput(const std::string& utf8);
  // The input method's composition (empty when it ends); shown in the focused field.
  void TextEditing(const std::string& utf8);
  void Paste(const std::string& utf8);
  void KeyBackspace();
  void KeyReturn();
  void KeyBack();
  // The window or page went out of sight (minimised, hidden, the app sent to the background).
  void OutOfSight();
  // Wheel or trackpad scrolling at pos, in notches (y up = away from the user).
  void Wheel(Vec2 canvasPos, Vec2 notches);
  // The component that takes keyboard text (an input field), or null.
  void Focus(Component* c) { focused_ = c; }
  Component* focused() const { return focused_.Get(); }
  float dragThresholdPixels = 8;

  // A pointer is down on e (e handles the click) and has not turned into a drag.
  bool IsPressed(const Element* e) const;

  // Topmost element under pos that takes pointer input, or null.
  Element* HitTest(Vec2 canvasPos) const;
  // The canvas roots (Component::CanvasOrder) in drawing order, bottom first: by canvas
  // order, roots of one order as they were created. Drawing, hit tests and the
  // automation driver's tree all walk them in this order.
  std::vector<const Element*> Canvases() const;

  // --- canvas scale (screen pixels per canvas unit), set by the back end
  void SetCanvasScale(float s) { canvasScale_ = s; }
  float canvasScale() const { return canvasScale_; }
  // --- the canvas the roots fill, in canvas units, chosen by the back end from the
  // window's shape; a change is laid out at the next layout, nothing else is touched.
  void SetCanvasSize(Vec2 size);
  Vec2 canvasSize() const { return canvasSize_; }
  bool portrait() const { return canvasSize_.y > canvasSize_.x; }

  void UpdateLayout();

  // Used by components.
  void Register(Component* c);
  void Unregister(Component* c);
  void AddTask(Component* owner, Task task);
  void AddInvoke(Component* owner, const std::string& name, double seconds);
  bool building() const { return buildDepth_ > 0; }
  void QueueAwake(Component* c) { pendingAwake_.push_back(c); }
  size_t taskCount() const { return tasks_.size(); }
  // Engine time of the next delayed call or timed wait, -1 when none is pending: how
  // long a host may sleep before a frame has work that no input brings.
  int64_t NextDueUs() const;
  size_t invokeCount() const { return invokes_.size(); }

 private:
  // Owners are kept by serial: a released owner is then simply not found.
  struct TaskEntry {
    uint64_t owner;
    Task task;
  };
  struct InvokeEntry {
    uint64_t owner;
    std::string name;
    int64_t dueUs;
    uint64_t seq;
  };
  struct InputEvent {
    enum Kind { Down, Move, Up, Text, Edit, Paste, Backspace, Return, Back, OutOfSight, Wheel } kind;
    int id = 0;
    Vec2 pos, delta;
    std::string text;
  };
  struct PointerState {
    Vec2 pressPos;
    Ref<Component> press;  // a component that handles the click, on the element pressed
    Ref<Component> drag;   // one that handles the drag
    bool dragging = false;
    float travelled = 0;
  };

  void BeginBuild() { ++buildDepth_; }
  void EndBuild();
  void DoLoadScene(const std::string& name);
  void ReleaseNow(std::unique_ptr<Element> e);
  void CallOnDestroy(Element& e);
  void MarkDestroyed(Element& e);
  void FlushGraveyard();
  void StartPending();
  void RunTasks();
  void RunInvokes();
  Component* LiveOwner(uint64_t serial) const;
  friend Component* LiveComponent(uint64_t serial);
  void Dispatch(const InputEvent& ev);
  // Calls f on every started component whose element is active, as they stood when called.
  void ForLiveComponents(void (Component::*f)());
  std::unique_ptr<Element> CloneTree(const Element& src, CloneMap& map, std::vector<Component*>& made);

  Services services_;
  int64_t nowUs_ = 0;
  float delta_ = 0;
  double realDelta_ = 0;
  uint64_t frame_ = 0;
  uint64_t nextSerial_ = 1;
  uint64_t nextInvokeSeq_ = 1;
  int buildDepth_ = 0;
  bool inFrame_ = false;
  bool runningTasks_ = false;
  float canvasScale_ = 1;
  Vec2 canvasSize_{kDesignWidth, kDesignHeight};

  std::map<std::string, SceneBuilder> scenes_;
  std::string sceneName_;
  std::string pendingScene_;
  uint64_t scenesLoaded_ = 0;
  std::vector<std::unique_ptr<Element>> roots_;
  std::vector<std::unique_ptr<Element>> templates_;
  std::vector<std::unique_ptr<Element>> graveyard_;
  std::map<uint64_t, Component*> components_;
  std::vector<Component*> pendingAwake_;
  std::vector<TaskEntry> tasks_;
  std::vector<InvokeEntry> invokes_;
  std::vector<Hook> hooks_;
  std::deque<InputEvent> input_;
  std::map<int, PointerState> pointers_;
  Ref<Component> focused_;
};

}  // namespace pt
