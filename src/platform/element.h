#pragma once
// The element tree. A scene is a tree of elements; behaviour is attached as components.
// An element owns its children and its components. Positions follow a small rect model:
// a point anchor in the parent's rectangle, a pivot in the element's own rectangle, a
// size and an anchored position (offset of the pivot from the anchor). Canvas units,
// y grows upwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/geometry.h"
#include "platform/task.h"

namespace pt {

class Element;
class Engine;
class Component;
class StateReport;

// Maps the elements and components of a template to those of its copy, so that a
// copied component's references into its own template point into the copy.
class CloneMap {
 public:
  void Add(const void* from, void* to) { map_[from] = to; }
  template <class T>
  void Remap(T*& p) const {
    if (!p) return;
    auto it = map_.find(static_cast<const void*>(p));
    if (it != map_.end()) p = static_cast<T*>(it->second);
  }

 private:
  std::unordered_map<const void*, void*> map_;
};

struct PointerEvent {
  int pointerId = 0;
  Vec2 position;            // canvas units
  Vec2 delta;               // movement since the previous event, in screen pixels (y up)
  Element* pointerDrag = nullptr;  // the element being dragged, for drops
};

class Component {
 public:
  virtual ~Component();

  Element* element() const { return element_; }
  Engine& engine() const;

  // Life cycle: Awake when created, Start before the first frame it is live in,
  // Update every frame while its element is shown, OnDestroy when its element goes.
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDestroy() {}

  // Pointer events. A handler receives events that bubble up from the element hit.
  virtual bool HandlesClick() const { return false; }
  virtual bool HandlesDrag() const { return false; }
  virtual bool HandlesDrop() const { return false; }
  virtual bool HandlesScroll() const { return false; }
  virtual void OnPointerClick(PointerEvent&) {}
  virtual void OnBeginDrag(PointerEvent&) {}
  virtual void OnDrag(PointerEvent&) {}
  virtual void OnEndDrag(PointerEvent&) {}
  virtual void OnDrop(PointerEvent&) {}
  // Mouse wheel or trackpad over the element; delta is in notches, y up = away from the user.
  virtual void OnScroll(PointerEvent&) {}
  // The Back key (Escape, Android back), given to every live component.
  virtual void OnBackKey() {}
  // The window or page went out of sight, given to every live component.
  virtual void OnOutOfSight() {}

  // Keyboard text, given to the component that has the focus (Engine::Focus): committed
  // text, the input method's composition (empty when it ends), pasted text, Backspace and
  // Return. SetFocused(true) follows every input event while it has the focus, and
  // SetFocused(false) tells it that the focus went elsewhere.
  virtual void OnTextInput(const std::string&) {}
  virtual void OnTextEditing(const std::string&) {}
  virtual void OnPaste(const std::string&) {}
  virtual void OnBackspaceKey() {}
  virtual void OnReturnKey() {}
  virtual void SetFocused(bool) {}

  // Layout, every frame while shown: after the element's children have had theirs.
  virtual void Layout() {}
  // Pointer geometry. HitTarget: the element's rectangle catches pointers (what it draws
  // there does). RefusesInput: neither the element nor its subtree takes pointer input.
  // ClipRect: the rectangle that clips the element's subtree, for drawing and hits.
  virtual bool HitTarget() const { return false; }
  virtual bool RefusesInput() const { return false; }
  virtual std::optional<Rect> ClipRect() const { return std::nullopt; }
  // A root with a canvas order is a canvas: drawn, and hit, in that order (Engine::Canvases).
  virtual std::optional<int> CanvasOrder() const { return std::nullopt; }

  // The automation driver's view of this component (state_report.h); most have none.
  virtual void ReportState(StateReport&) const {}

  // Copying for templates. RemapReferences fixes pointers into the copied subtree.
  virtual std::unique_ptr<Component> Clone() const = 0;
  virtual void RemapReferences(const CloneMap&) {}

  // Frame tasks belong to this component and end with it.
  void StartTask(Task task);
  // Delayed call of a method registered under name (RegisterCall, usually in Awake).
  // An unregistered name is a programming error and throws std::logic_error.
  void Invoke(const std::string& name, double seconds);
  bool HasCall(const std::string& name) const { return calls_.count(name) > 0; }
  void CallByName(const std::string& name);

 protected:
  Component() = default;
  // Copies carry no element, tasks or registered calls: those belong to one object.
  Component(const Component&) {}
  Component& operator=(const Component&) = delete;
  void RegisterCall(const std::string& name, std::function<void()> fn) { calls_[name] = std::move(fn); }

 private:
  friend class Element;
  friend class Engine;
  template <class>
  friend class Ref;
  Element* element_ = nullptr;
  bool awake_ = false;
  bool started_ = false;
  uint64_t serial_ = 0;  // creation order
  std::map<std::string, std::function<void()>> calls_;
};

// The live component with this serial, or null: released, its element destroyed, or no
// engine. Ref resolves through it.
Component* LiveComponent(uint64_t serial);

// A handle to a component that may go while it is held, kept across frames instead of a
// pointer (the engine's serials, as tasks and delayed calls keep their owners): it reads
// as null once the component is released or its element destroyed, even when a new one
// has since been made at the old address. A component outside the scene (in a template)
// has no serial, and its handle is null.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* c) : serial_(c ? c->serial_ : 0) {}
  T* Get() const { return static_cast<T*>(LiveComponent(serial_)); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& r, const T* p) { return r.Get() == p; }
  friend bool operator==(const Ref& r, std::nullptr_t) { return r.Get() == nullptr; }

 private:
  uint64_t serial_ = 0;
};

// The pointer rules, for hit testing and for the automation driver's view of the tree:
// whether e can be hit, whether e shuts pointer input out of its subtree, and the
// rectangle that clips e's subtree, when e clips.
bool IsHitTarget(const Element& e);
bool RefusesInput(const Element& e);
std::optional<Rect> ClipOf(const Element& e);

// Gives a component class its Clone().
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

class Element {
 public:
  explicit Element(std::string name);
  ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }

  // --- hierarchy
  Element* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  Element* child(size_t i) const { return children_[i].get(); }
  Element* CreateChild(std::string name);
  Element* AddChild(std::unique_ptr<Element> child);
  // Moves this element under newParent (last child). With keepWorld, the pivot keeps
  // its place on the canvas; otherwise the anchored position is kept as it is.
  void SetParent(Element* newParent, bool keepWorld);
  // First descendant (depth-first, not self) with this name.
  Element* Find(std::string_view name) const;
  Element* root();
  bool IsDescendantOf(const Element* other) const;

  // --- visibility and input
  bool shown() const { return shown_; }
  void SetShown(bool s) { shown_ = s; }
  bool ActiveInHierarchy() const;
  bool destroyed() const { return destroyed_; }

  // --- layout
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100, 100};
  Vec2 anchoredPosition;
  float z = 0;
  bool stretch = false;  // fills the parent's rectangle (size follows the parent)
  bool ignoreLayout = false;

  Vec2 EffectiveSize() const;
  Vec3 localPosition() const;
  void SetLocalPosition(Vec3 p);
  Vec2 WorldPivot() const;
  Rect WorldRect() const;

  // --- components
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // Depth-first from this element (self first), shown or not.
  template <class T>
  std::vector<T*> GetComponentsInChildren() const {
    std::vector<T*> out;
    Collect<T>(out);
    return out;
  }
  template <class T>
  T* GetComponentInChildren() const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->GetComponentInChildren<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  void Attach(std::unique_ptr<Component> c);
  template <class T>
  void Collect(std::vector<T*>& out) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->Collect<T>(out);
  }
  std::unique_ptr<Element> Detach();  // removes from parent, returns ownership

  std::string name_;
  Element* parent_ = nullptr;
  std::vector<std::unique_ptr<Element>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool shown_ = true;
  bool destroyed_ = false;
  bool isRoot_ = false;
  bool isTemplate_ = false;
  bool survivesSceneLoad_ = false;
};

}  // namespace pt
