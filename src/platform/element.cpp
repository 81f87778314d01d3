/*
 * Keeps the element tree and turns anchors, pivots and sizes into canvas rectangles. Ownership
 * runs downwards through unique_ptr while parent_ points back up, so AddChild and Detach must
 * change both together. Positions are not cached: each query walks up through the parents to the
 * canvas, so moving an element moves its subtree at once. Components enter through Attach, which
 * registers them with the engine, and their destructor takes them out again.
 */
#include "platform/element.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine.h"
#include "platform/ui.h"

namespace pt {

// ---------------------------------------------------------------- Component

Component::~Component() {
  // Serial 0 means never registered, as in a template, so there is nothing to undo.
  if (serial_ != 0 && Engine::HasCurrent()) Engine::Current().Unregister(this);
}

Engine& Component::engine() const { return Engine::Current(); }

void Component::StartTask(Task task) {
  if (task.done()) return;  // finished within its first step
  engine().AddTask(this, std::move(task));
}

void Component::Invoke(const std::string& name, double seconds) {
  if (!HasCall(name)) throw std::logic_error("Invoke of unregistered method \"" + name + "\"");
  engine().AddInvoke(this, name, seconds);
}

void Component::CallByName(const std::string& name) {
  auto it = calls_.find(name);
  if (it == calls_.end()) throw std::logic_error("No method registered as \"" + name + "\"");
  auto fn = it->second;  // the call may register or replace calls
  fn();
}

// ---------------------------------------------------------------- Element

Element::Element(std::string name) : name_(std::move(name)) {}

Element::~Element() {
  // Children go first, so their components' destructors still find this element's own components
  // in place.
  children_.clear();
  components_.clear();
}

Element* Element::CreateChild(std::string name) {
  return AddChild(std::make_unique<Element>(std::move(name)));
}

Element* Element::AddChild(std::unique_ptr<Element> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

std::unique_ptr<Element> Element::Detach() {
  if (!parent_) throw std::logic_error("Detach of an element without a parent");
  auto& sib = parent_->children_;
  auto it = std::find_if(sib.begin(), sib.end(), [this](auto& p) { return p.get() == this; });
  std::unique_ptr<Element> self = std::move(*it);
  sib.erase(it);
  parent_ = nullptr;
  return self;
}

void Element::SetParent(Element* newParent, bool keepWorld) {
  if (!newParent) throw std::logic_error("SetParent needs a parent");
  // Without this test, moving A under its own child B would leave both owning each other, cut off
  // from the root.
  if (newParent == this || newParent->IsDescendantOf(this))
    throw std::logic_error("SetParent would make a cycle");
  const Vec2 before = WorldPivot();
  std::unique_ptr<Element> self = Detach();
  newParent->AddChild(std::move(self));
  // WorldPivot shifts one for one with anchoredPosition, so adding the difference restores the
  // place. If the pivot was at (300, 200) and lands at (350, 180), (-50, 20) is added.
  if (keepWorld) anchoredPosition = anchoredPosition + (before - WorldPivot());
}

Element* Element::Find(std::string_view name) const {
  for (auto& ch : children_) {
    if (ch->name_ == name) return ch.get();
    if (Element* e = ch->Find(name)) return e;
  }
  return nullptr;
}

Element* Element::root() {
  Element* e = this;
  while (e->parent_) e = e->parent_;
  return e;
}

bool Element::IsDescendantOf(const Element* other) const {
  for (const Element* e = parent_; e; e = e->parent_)
    if (e == other) return true;
  return false;
}

bool Element::ActiveInHierarchy() const {
  for (const Element* e = this; e; e = e->parent_)
    if (!e->shown_ || e->destroyed_) return false;
  return true;
}

namespace {
// What a root stands in: the engine's canvas.
Vec2 CanvasSize() { return Engine::HasCurrent() ? Engine::Current().canvasSize() : Vec2{kDesignWidth, kDesignHeight}; }

Rect ParentRect(const Element* parent) {
  if (parent) return parent->WorldRect();
  const Vec2 s = CanvasSize();
  return {0, 0, s.x, s.y};
}
}  // namespace

Vec2 Element::EffectiveSize() const {
  // Only the size follows the parent; the position still comes from anchor and pivot. The two
  // rectangles coincide when anchor equals pivot and anchoredPosition is zero.
  if (!stretch) return size;
  return parent_ ? parent_->EffectiveSize() : CanvasSize();
}

Vec2 Element::WorldPivot() const {
  const Rect pr = ParentRect(parent_);
  // With a parent rectangle {100, 50, 400, 200}, anchor (0.5, 0.5) and anchoredPosition (10, -20),
  // the pivot is at (310, 130).
  return {pr.x + anchor.x * pr.w + anchoredPosition.x, pr.y + anchor.y * pr.h + anchoredPosition.y};
}

Rect Element::WorldRect() const {
  const Vec2 wp = WorldPivot();
  const Vec2 s = EffectiveSize();
  return {wp.x - pivot.x * s.x, wp.y - pivot.y * s.y, s.x, s.y};
}

Vec3 Element::localPosition() const {
  if (!parent_) {
    const Vec2 wp = WorldPivot();
    return {wp.x, wp.y, z};
  }
  const Vec2 ps = parent_->EffectiveSize();
  // This is the offset between the two pivots. The parent's own position cancels out, so only its
  // size and pivot are needed.
  return {anchoredPosition.x + (anchor.x - parent_->pivot.x) * ps.x,
          anchoredPosition.y + (anchor.y - parent_->pivot.y) * ps.y, z};
}

void Element::SetLocalPosition(Vec3 p) {
  // Applied as a difference, so the anchor stays as it is and the element keeps following its
  // parent's size.
  const Vec3 now = localPosition();
  anchoredPosition.x += p.x - now.x;
  anchoredPosition.y += p.y - now.y;
  z = p.z;
}

bool IsHitTarget(const Element& e) {
  for (auto& c : e.components())
    if (c->HitTarget()) return true;
  return false;
}

bool RefusesInput(const Element& e) {
  for (auto& c : e.components())
    if (c->RefusesInput()) return true;
  return false;
}

std::optional<Rect> ClipOf(const Element& e) {
  for (auto& c : e.components())
    if (std::optional<Rect> r = c->ClipRect()) return r;
  return std::nullopt;
}

void Element::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->element_ = this;
  components_.push_back(std::move(c));
  // The component keeps serial 0 and stays unawakened; copies made from it are registered by
  // Instantiate.
  if (root()->isTemplate_) return;  // templates have no life cycle
  Engine& eng = Engine::Current();
  eng.Register(raw);
  // During a build, Awake waits until the tree is complete. Otherwise it runs here, before
  // AddComponent returns, so it can't see fields the caller sets afterwards.
  if (eng.building()) {
    eng.QueueAwake(raw);
  } else {
    raw->awake_ = true;
    raw->Awake();
  }
}

}  // namespace pt
