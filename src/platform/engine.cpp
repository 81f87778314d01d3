/*
 * Drives the element tree frame by frame and owns roots, templates, tasks, delayed calls, queued
 * input and destroyed elements awaiting release. Frame advances a clamped clock, starts new
 * components, lays out, dispatches input, updates, resumes tasks, makes due calls, runs hooks,
 * changes scene, frees what was destroyed and lays out again. Destroy only marks and unhooks an
 * element; FlushGraveyard calls OnDestroy and frees it later, so code running inside it keeps its
 * memory. Tasks, calls and handles name components by serial, which LiveOwner resolves to a
 * pointer or null.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/http.h"

namespace pt {

namespace {
Engine* g_current = nullptr;

// Sets a flag for the length of a scope, exceptions included.
struct FlagScope {
  bool& flag;
  explicit FlagScope(bool& f) : flag(f) { flag = true; }
  // Sets false rather than the earlier value, so scopes on the same flag must not nest.
  ~FlagScope() { flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
};
}  // namespace

Engine::Engine(Services services) : services_(services) {
  if (g_current) throw std::logic_error("Only one engine may exist at a time");
  g_current = this;
  // Polling runs as a frame hook, after updates, tasks and delayed calls. The hook keeps a plain
  // pointer, so the client must outlive the engine's last frame.
  if (HttpClient* http = services_.http) AddFrameHook([http] { http->Poll(); });
}

Engine::~Engine() {
  // Release scene content while Current() still answers, so components unregister.
  while (!roots_.empty()) {
    // Taken off the list before release, so OnDestroy code no longer finds it among the roots. The
    // loop tests the list again each turn, which also catches roots created meanwhile.
    std::unique_ptr<Element> e = std::move(roots_.back());
    roots_.pop_back();
    ReleaseNow(std::move(e));
  }
  templates_.clear();
  FlushGraveyard();
  tasks_.clear();
  // Cleared last, because component destructors unregister only while HasCurrent() is true.
  g_current = nullptr;
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("No engine");
  return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::Log(const std::string& line) {
  if (services_.log) services_.log->Log(line);
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(const std::string& name, SceneBuilder build) { scenes_[name] = std::move(build); }

void Engine::LoadScene(const std::string& name) {
  if (!HasScene(name)) throw std::logic_error("Unknown scene \"" + name + "\"");
  // Only noted here and carried out near the end of a frame. If it is called twice before then,
  // the last name wins.
  pendingScene_ = name;
}

void Engine::LoadSceneNow(const std::string& name) {
  if (!HasScene(name)) throw std::logic_error("Unknown scene \"" + name + "\"");
  if (inFrame_) throw std::logic_error("LoadSceneNow(\"" + name + "\") inside a frame; use LoadScene");
  DoLoadScene(name);
}

void Engine::DoLoadScene(const std::string& requested) {
  const std::string name = requested;  // requested may be pendingScene_ itself
  pendingScene_.clear();
  std::vector<std::unique_ptr<Element>> doomed;
  // Moving the doomed roots out leaves null entries, which must be erased before any OnDestroy
  // runs and walks roots_.
  for (auto& r : roots_)
    if (!r->survivesSceneLoad_) doomed.push_back(std::move(r));
  std::erase_if(roots_, [](auto& p) { return !p; });
  for (auto& d : doomed) ReleaseNow(std::move(d));
  // Templates go with every scene, so a surviving root must not keep pointers to them across a
  // load.
  templates_.clear();
  FlushGraveyard();
  // A press begun in the old scene must not end as a click in the new one.
  pointers_.clear();
  focused_ = nullptr;
  sceneName_ = name;
  ++scenesLoaded_;
  // The bracket holds back each Awake until the builder has finished, so an Awake can look up
  // elements that were built after its own.
  BeginBuild();
  scenes_.at(name)(*this);
  EndBuild();
}

Element* Engine::CreateRoot(const std::string& name) {
  auto e = std::make_unique<Element>(name);
  e->isRoot_ = true;
  roots_.push_back(std::move(e));
  return roots_.back().get();
}

// The flag goes on the root, so marking any element keeps its whole tree.
void Engine::MarkSurvivor(Element* e) { e->root()->survivesSceneLoad_ = true; }

Element* Engine::CreateTemplate(const std::string& name) {
  auto e = std::make_unique<Element>(name);
  e->isTemplate_ = true;
  e->shown_ = true;
  templates_.push_back(std::move(e));
  return templates_.back().get();
}

std::unique_ptr<Element> Engine::CloneTree(const Element& src, CloneMap& map, std::vector<Component*>& made) {
  auto e = std::make_unique<Element>(src.name_);
  map.Add(&src, e.get());
  e->anchor = src.anchor;
  e->pivot = src.pivot;
  e->size = src.size;
  e->anchoredPosition = src.anchoredPosition;
  e->z = src.z;
  e->stretch = src.stretch;
  e->ignoreLayout = src.ignoreLayout;
  e->shown_ = src.shown_;
  for (auto& c : src.components_) {
    std::unique_ptr<Component> copy = c->Clone();
    // Linked by hand instead of through Attach, which could run Awake while the copy still points
    // into the original.
    copy->element_ = e.get();
    map.Add(c.get(), copy.get());
    made.push_back(copy.get());
    e->components_.push_back(std::move(copy));
  }
  for (auto& ch : src.children_) e->AddChild(CloneTree(*ch, map, made));
  return e;
}

Element* Engine::Instantiate(const Element& original, Element* parent) {
  if (!parent) throw std::logic_error("Instantiate needs a parent");
  CloneMap map;
  std::vector<Component*> made;
  std::unique_ptr<Element> copy = CloneTree(original, map, made);
  // A second pass, because a component may refer to an element or component that was copied after
  // it; the map is complete only now.
  for (Component* c : made) c->RemapReferences(map);
  Element* placed = parent->AddChild(std::move(copy));
  if (placed->root()->isTemplate_) return placed;  // a copy inside a template stays inert
  // Builds nest: inside a scene build these Awakes wait for the outer EndBuild, otherwise they run
  // before Instantiate returns.
  BeginBuild();
  for (Component* c : made) {
    Register(c);
    QueueAwake(c);
  }
  EndBuild();
  return placed;
}

void Engine::EndBuild() {
  if (--buildDepth_ > 0) return;
  // An Awake may call Instantiate, whose own EndBuild then walks and empties this same list. The
  // loop therefore goes by index and reads the size again each turn, and awake_ is set before the
  // call so that none runs twice.
  for (size_t i = 0; i < pendingAwake_.size(); ++i) {
    Component* c = pendingAwake_[i];
    // Unregister leaves null for a component released while it waited.
    if (c && !c->awake_ && !c->element_->destroyed_) {
      c->awake_ = true;
      c->Awake();
    }
  }
  pendingAwake_.clear();
}

// The whole subtree is marked at once, so handles, tasks and delayed calls of its components stop
// resolving before anything is freed.
void Engine::MarkDestroyed(Element& e) {
  e.destroyed_ = true;
  for (auto& ch : e.children_) MarkDestroyed(*ch);
}

void Engine::Destroy(Element* e) {
  // Destroying null, or an element already destroyed directly or through an ancestor, does
  // nothing.
  if (!e || e->destroyed_) return;
  MarkDestroyed(*e);
  std::unique_ptr<Element> owned;
  if (e->parent_) {
    owned = e->Detach();
  } else {
    auto take = [e](std::vector<std::unique_ptr<Element>>& list) -> std::unique_ptr<Element> {
      auto it = std::find_if(list.begin(), list.end(), [e](auto& p) { return p.get() == e; });
      if (it == list.end()) return nullptr;
      std::unique_ptr<Element> out = std::move(*it);
      list.erase(it);
      return out;
    };
    owned = take(roots_);
    if (!owned) owned = take(templates_);
    if (!owned) throw std::logic_error("Destroy of an element the engine does not hold");
  }
  // Out of the tree but still in memory until the next flush, so a component may destroy its own
  // element and finish its method.
  graveyard_.push_back(std::move(owned));
}

void Engine::CallOnDestroy(Element& e) {
  // A component that never awoke gets no OnDestroy. Parents are told before their children, with
  // the whole subtree still in memory.
  for (auto& c : e.components_)
    if (c->awake_) c->OnDestroy();
  for (auto& ch : e.children_) CallOnDestroy(*ch);
}

void Engine::ReleaseNow(std::unique_ptr<Element> e) {
  MarkDestroyed(*e);
  CallOnDestroy(*e);
  e.reset();
}

void Engine::FlushGraveyard() {
  while (!graveyard_.empty()) {
    // OnDestroy may destroy further elements. They land in the emptied graveyard and are taken by
    // the next turn, while this batch stays unchanged under the loop. Nothing in a batch is freed
    // until all of it has been told.
    std::vector<std::unique_ptr<Element>> batch = std::move(graveyard_);
    graveyard_.clear();
    for (auto& e : batch) CallOnDestroy(*e);
    batch.clear();
  }
}

// ---------------------------------------------------------------- components

void Engine::Register(Component* c) {
  if (c->serial_ != 0) return;
  // Serials only count up, so a stored one can't come to mean a later component, even one at the
  // same address.
  c->serial_ = nextSerial_++;
  components_[c->serial_] = c;
}

void Engine::Unregister(Component* c) {
  const uint64_t serial = c->serial_;
  components_.erase(serial);
  // A task of c may be the one running: RunTasks then drops it once it has yielded.
  if (!runningTasks_) std::erase_if(tasks_, [serial](const TaskEntry& t) { return t.owner == serial; });
  std::erase_if(invokes_, [serial](const InvokeEntry& i) { return i.owner == serial; });
  // Replaced by null rather than erased, so the positions in EndBuild's index loop don't shift.
  std::replace(pendingAwake_.begin(), pendingAwake_.end(), c, static_cast<Component*>(nullptr));
  c->serial_ = 0;
}

void Engine::AddTask(Component* owner, Task task) {
  if (owner->serial_ == 0) throw std::logic_error("A task for a component outside the scene");
  tasks_.push_back({owner->serial_, std::move(task)});
}

// The earliest due time among delayed calls and tasks, or -1 if there is none. Negative times are
// skipped: 500, -1 and 300 give 300.
int64_t Engine::NextDueUs() const {
  int64_t next = -1;
  auto take = [&next](int64_t due) {
    if (due >= 0 && (next < 0 || due < next)) next = due;
  };
  for (const InvokeEntry& i : invokes_) take(i.dueUs);
  for (const TaskEntry& t : tasks_) take(t.task.DueUs());
  return next;
}

void Engine::AddInvoke(Component* owner, const std::string& name, double seconds) {
  if (owner->serial_ == 0) throw std::logic_error("A delayed call for a component outside the scene");
  // Counted on the engine's clamped clock, so a delay takes longer in real time when frames exceed
  // the step limit.
  const int64_t due = nowUs_ + SecondsToUs(seconds);
  invokes_.push_back({owner->serial_, name, due, nextInvokeSeq_++});
}

Component* Engine::LiveOwner(uint64_t serial) const {
  auto it = components_.find(serial);
  // A destroyed element's components stay registered until the flush, so the mark has to be
  // checked as well.
  if (it == components_.end() || it->second->element_->destroyed_) return nullptr;
  return it->second;
}

Component* LiveComponent(uint64_t serial) {
  if (serial == 0 || !g_current) return nullptr;
  return g_current->LiveOwner(serial);
}

// ---------------------------------------------------------------- frame

void Engine::StartPending() {
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    Component* c = it->second;
    // A component that is hidden stays unstarted and is tried again each frame, so Start comes in
    // the first frame it is shown.
    if (c->started_ || !c->awake_) continue;
    if (!c->element_->ActiveInHierarchy()) continue;
    c->started_ = true;
    c->Start();
  }
}

void Engine::RunTasks() {
  FlagScope running(runningTasks_);
  // Resuming a task may append others. The size is read again each turn, so a new task that is
  // already ready runs in this same pass.
  for (size_t i = 0; i < tasks_.size(); ++i) {
    TaskEntry& t = tasks_[i];
    if (t.task.done() || !LiveOwner(t.owner)) continue;
    if (!t.task.Ready(frame_, nowUs_)) continue;
    t.task.Resume();  // may append to tasks_: t is not used afterwards
  }
  // Done here because Unregister leaves tasks_ alone while this loop runs. A task whose owner is
  // destroyed but not yet freed is kept, unresumed, until its owner unregisters.
  std::erase_if(tasks_, [this](const TaskEntry& t) { return t.task.done() || !components_.count(t.owner); });
}

void Engine::RunInvokes() {
  std::vector<InvokeEntry> due;
  std::vector<InvokeEntry> rest;
  // Due calls are split off first. A call that schedules another, even with no delay, adds to
  // invokes_, and that one waits for the next frame instead of looping here.
  for (auto& i : invokes_) (i.dueUs <= nowUs_ ? due : rest).push_back(std::move(i));
  invokes_ = std::move(rest);
  std::sort(due.begin(), due.end(), [](const InvokeEntry& a, const InvokeEntry& b) {
    // Earlier due times go first, and ties keep the order of the Invoke calls: dues 20, 10, 10
    // with seq 1, 2, 3 run as 2, 3, 1.
    return a.dueUs != b.dueUs ? a.dueUs < b.dueUs : a.seq < b.seq;
  });
  // Looked up just before each call, since an earlier call in this batch may have destroyed the
  // owner.
  for (auto& i : due)
    if (Component* owner = LiveOwner(i.owner)) owner->CallByName(i.name);
}

void Engine::Frame(double elapsedSeconds) {
  if (inFrame_) throw std::logic_error("Frame inside a frame");
  FlagScope inFrame(inFrame_);
  ++frame_;
  realDelta_ = std::max(0.0, elapsedSeconds);
  // After a long pause the game moves on by at most kMaxStepSeconds, while realDelta_ keeps the
  // full time. Negative input counts as zero.
  const double step = std::min(realDelta_, kMaxStepSeconds);
  delta_ = static_cast<float>(step);
  nowUs_ += SecondsToUs(step);

  StartPending();
  // Laid out before input, so hit tests use this frame's rectangles, including what Start has just
  // added.
  UpdateLayout();
  std::deque<InputEvent> events;
  // Swapped out, so input queued by a handler waits for the next frame.
  events.swap(input_);
  for (auto& ev : events) Dispatch(ev);

  for (auto it = components_.begin(); it != components_.end(); ++it) {
    Component* c = it->second;
    // A component created by this frame's input has not started yet, so its first Update comes
    // next frame, after its Start.
    if (!c->started_ || !c->element_->ActiveInHierarchy()) continue;
    c->Update();
  }
  RunTasks();
  RunInvokes();
  for (auto& h : hooks_) h();
  // The change waits until updates, tasks, calls and hooks are over, so no component is released
  // while its own code runs.
  if (!pendingScene_.empty()) DoLoadScene(std::string(pendingScene_));
  FlushGraveyard();
  UpdateLayout();
}

// ---------------------------------------------------------------- layout and input

namespace {
// Children first, so that a row or a list places items that already have their sizes;
// items added during the frame get their places before it is drawn.
void LayoutPostOrder(Element& e) {
  if (!e.shown()) return;
  for (auto& ch : e.children()) LayoutPostOrder(*ch);
  for (auto& c : e.components()) c->Layout();
}

// A point outside a clipping element's rectangle reaches nothing under it.
bool ClippedAway(const Element& e, Vec2 p) {
  const std::optional<Rect> clip = ClipOf(e);
  return clip && !clip->Contains(p);
}

// Visits parents before children and siblings in order, with each match overwriting the last, so
// the result is the one drawn on top. A child outside its parent's rectangle can still be hit
// unless something clips it.
void HitWalk(const Element& e, Vec2 p, const Element*& best) {
  if (!e.shown()) return;
  if (RefusesInput(e) || ClippedAway(e, p)) return;
  if (IsHitTarget(e) && e.WorldRect().Contains(p)) best = &e;
  for (auto& ch : e.children()) HitWalk(*ch, p, best);
}

enum class Want { Click, Drag, Drop, Scroll };
bool Handles(const Component& c, Want w) {
  switch (w) {
    case Want::Click: return c.HandlesClick();
    case Want::Drag: return c.HandlesDrag();
    case Want::Drop: return c.HandlesDrop();
    case Want::Scroll: return c.HandlesScroll();
  }
  return false;
}

// The first component that handles w on e or the nearest element above it.
Component* FindHandler(Element* e, Want w) {
  for (; e; e = e->parent())
    for (auto& c : e->components())
      if (Handles(*c, w)) return c.get();
  return nullptr;
}

Element* ElementOf(Component* c) { return c ? c->element() : nullptr; }
Element* Target(const Ref<Component>& r) { return ElementOf(r.Get()); }

template <class Fn>
void ForHandlers(Element* e, Want w, Fn fn) {
  if (!e) return;
  // Collected first, since a handler may add components to e and upset a direct loop. The pointers
  // stay good if a handler destroys e, because freeing waits for the flush.
  std::vector<Component*> hs;
  for (auto& c : e->components())
    if (Handles(*c, w)) hs.push_back(c.get());
  for (Component* c : hs) fn(*c);
}
}  // namespace

void Engine::SetCanvasSize(Vec2 size) {
  // A zero or negative size, as from a minimised window, keeps the previous canvas.
  if (size.x > 0 && size.y > 0) canvasSize_ = size;
}

void Engine::UpdateLayout() {
  for (auto& r : roots_) LayoutPostOrder(*r);
}

std::vector<const Element*> Engine::Canvases() const {
  std::vector<std::pair<int, const Element*>> ordered;
  for (auto& r : roots_)
    for (auto& c : r->components())
      if (std::optional<int> order = c->CanvasOrder()) {
        ordered.emplace_back(*order, r.get());
        // Only the first order found counts, so a root is listed once.
        break;
      }
  // Stable, so equal orders keep the order of roots_: A, B, C with orders 0, 5, 0 give A, C, B.
  std::stable_sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<const Element*> out;
  out.reserve(ordered.size());
  for (auto& [order, root] : ordered) out.push_back(root);
  return out;
}

Element* Engine::HitTest(Vec2 p) const {
  const Element* best = nullptr;
  for (const Element* c : Canvases()) {
    const Element* hit = nullptr;
    HitWalk(*c, p, hit);
    // Later canvases lie on top, so their hit replaces an earlier one; a canvas without a hit
    // leaves it standing.
    if (hit) best = hit;
  }
  return const_cast<Element*>(best);
}

bool Engine::IsPressed(const Element* e) const {
  for (auto& [id, st] : pointers_)
    if (e && Target(st.press) == e && !st.dragging) return true;
  return false;
}

void Engine::PointerDown(int id, Vec2 pos) { input_.push_back({InputEvent::Down, id, pos, {}, {}}); }
void Engine::PointerMove(int id, Vec2 pos, Vec2 delta) { input_.push_back({InputEvent::Move, id, pos, delta, {}}); }
void Engine::PointerUp(int id, Vec2 pos) { input_.push_back({InputEvent::Up, id, pos, {}, {}}); }
void Engine::TextInput(const std::string& t) { input_.push_back({InputEvent::Text, 0, {}, {}, t}); }
void Engine::TextEditing(const std::string& t) { input_.push_back({InputEvent::Edit, 0, {}, {}, t}); }
void Engine::Paste(const std::string& t) { input_.push_back({InputEvent::Paste, 0, {}, {}, t}); }
void Engine::KeyBackspace() { input_.push_back({InputEvent::Backspace, 0, {}, {}, {}}); }
void Engine::KeyReturn() { input_.push_back({InputEvent::Return, 0, {}, {}, {}}); }
void Engine::KeyBack() { input_.push_back({InputEvent::Back, 0, {}, {}, {}}); }
void Engine::OutOfSight() { input_.push_back({InputEvent::OutOfSight, 0, {}, {}, {}}); }
void Engine::Wheel(Vec2 pos, Vec2 notches) { input_.push_back({InputEvent::Wheel, 0, pos, notches, {}}); }

void Engine::ForLiveComponents(void (Component::*f)()) {
  // Copied first, because a handler may create or release components. The second loop checks only
  // for destruction, so a component hidden by an earlier handler still gets the call.
  std::vector<Component*> live;
  for (auto& [serial, c] : components_)
    if (c->started_ && c->element_->ActiveInHierarchy()) live.push_back(c);
  for (Component* c : live)
    if (!c->element_->destroyed_) (c->*f)();
}

void Engine::Dispatch(const InputEvent& ev) {
  // A field that was hidden (its panel went away) takes no more keys.
  if (Component* f = focused_.Get(); f && !f->element()->ActiveInHierarchy()) {
    f->SetFocused(false);
    focused_ = nullptr;
  }
  switch (ev.kind) {
    case InputEvent::Down: {
      Element* hit = HitTest(ev.pos);
      PointerState st;
      st.pressPos = ev.pos;
      // Click and drag handlers are looked up separately and may differ: pressing a button inside
      // a scrolling list can store the button as press and the list as drag.
      st.press = FindHandler(hit, Want::Click);
      st.drag = FindHandler(hit, Want::Drag);
      // A press whose click target is not the focused element takes the focus away, also when it
      // hits nothing.
      if (Component* f = focused_.Get(); f && Target(st.press) != f->element()) {
        f->SetFocused(false);
        focused_ = nullptr;
      }
      pointers_[ev.id] = st;
      break;
    }
    case InputEvent::Move: {
      auto it = pointers_.find(ev.id);
      // Moves without a press, such as a hovering mouse, are ignored.
      if (it == pointers_.end()) break;
      PointerState& st = it->second;
      PointerEvent pe{ev.id, ev.pos, ev.delta, nullptr};
      if (!st.dragging) {
        // Adds up the path, not the distance from the press: moves of (3, 4) and (-3, -4) count as
        // 10 though the pointer is back where it began.
        st.travelled += std::hypot(ev.delta.x, ev.delta.y);
        Element* dragged = Target(st.drag);
        if (dragged && st.travelled >= dragThresholdPixels) {
          st.dragging = true;
          st.press = nullptr;  // a drag is not a click
          // The first drag carries the whole movement since the press.
          pe.delta = (ev.pos - st.pressPos) * canvasScale_;
          // Positions are in canvas units and deltas in pixels, hence the scale: 20 units at scale
          // 1.5 become 30. The same event then goes on to OnDrag below.
          ForHandlers(dragged, Want::Drag, [&](Component& c) { c.OnBeginDrag(pe); });
        } else {
          break;
        }
      }
      // Resolved again, because OnBeginDrag may have destroyed the element; a null target is
      // skipped.
      ForHandlers(Target(st.drag), Want::Drag, [&](Component& c) { c.OnDrag(pe); });
      break;
    }
    case InputEvent::Up: {
      auto it = pointers_.find(ev.id);
      if (it == pointers_.end()) break;
      // Copied and erased before any handler runs, so IsPressed no longer counts this pointer.
      PointerState st = it->second;
      pointers_.erase(it);
      PointerEvent pe{ev.id, ev.pos, {}, nullptr};
      if (Element* dragged = st.dragging ? Target(st.drag) : nullptr) {
        pe.pointerDrag = dragged;
        // The dragged element takes part in this hit test like any other.
        Element* dropOn = ElementOf(FindHandler(HitTest(ev.pos), Want::Drop));
        ForHandlers(dropOn, Want::Drop, [&](Component& c) { c.OnDrop(pe); });
        // The drop comes before the end of the drag, so OnEndDrag can see its outcome. If OnDrop
        // destroyed the dragged element, OnEndDrag is not called.
        ForHandlers(Target(st.drag), Want::Drag, [&](Component& c) { c.OnEndDrag(pe); });
      } else if (Element* pressed = Target(st.press)) {
        Element* upOn = ElementOf(FindHandler(HitTest(ev.pos), Want::Click));
        // The release must lead to the same click target as the press; sliding off a button before
        // letting go gives no click.
        if (upOn == pressed) ForHandlers(upOn, Want::Click, [&](Component& c) { c.OnPointerClick(pe); });
      }
      break;
    }
    case InputEvent::Wheel: {
      PointerEvent pe{ev.id, ev.pos, ev.delta, nullptr};
      ForHandlers(ElementOf(FindHandler(HitTest(ev.pos), Want::Scroll)), Want::Scroll, [&](Component& c) { c.OnScroll(pe); });
      break;
    }
    case InputEvent::Back:
      ForLiveComponents(&Component::OnBackKey);
      break;
    case InputEvent::OutOfSight:
      ForLiveComponents(&Component::OnOutOfSight);
      break;
    case InputEvent::Text:
      if (Component* f = focused_.Get()) f->OnTextInput(ev.text);
      break;
    case InputEvent::Edit:
      if (Component* f = focused_.Get()) f->OnTextEditing(ev.text);
      break;
    case InputEvent::Paste:
      if (Component* f = focused_.Get()) f->OnPaste(ev.text);
      break;
    case InputEvent::Backspace:
      if (Component* f = focused_.Get()) f->OnBackspaceKey();
      break;
    case InputEvent::Return:
      if (Component* f = focused_.Get()) f->OnReturnKey();
      break;
  }
  // Fetched again, since the event may have moved the focus, and the new holder is the one to
  // tell.
  if (Component* f = focused_.Get()) f->SetFocused(true);
}

}  // namespace pt
