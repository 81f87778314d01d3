// The engine's scheduler, element tree, templates and pointer dispatch.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "platform/fade.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"

namespace pt {
namespace {

// Logs each life-cycle hook as "tag:Hook" in a list owned by the test. Awake already writes
// through `out`, so `out` must be set before the component is added; MakeRecorder sees to that.
struct Recorder : ComponentOf<Recorder> {
  std::vector<std::string>* out = nullptr;
  std::string tag;
  void Awake() override {
    out->push_back(tag + ":Awake");
    // Invoke finds "Ping" by this name. The entry carries the frame number, which lets tests check
    // when a delayed call ran.
    RegisterCall("Ping", [this] { out->push_back(tag + ":Ping@" + std::to_string(engine().frameCount())); });
  }
  void Start() override { out->push_back(tag + ":Start"); }
  void Update() override { out->push_back(tag + ":Update"); }
  void OnDestroy() override { out->push_back(tag + ":OnDestroy"); }
};

class EngineTest : public ::testing::Test {
 protected:
  std::vector<std::string> log;  // outlives the engine: OnDestroy writes to it at teardown
  HeadlessApp app;
  Engine& eng = app.engine();
  // AddComponent is given a filled-in recorder to copy, so the copy's Awake finds `out` and `tag`
  // set. The pattern object is then deleted, and the pointer returned is the element's own copy.
  Recorder* MakeRecorder(Element* parent, const std::string& tag) {
    Element* e = parent->CreateChild(tag);
    auto* r = new Recorder;  // configured before Awake runs
    r->out = &log;
    r->tag = tag;
    e->AddComponent<Recorder>(*r);
    delete r;
    return e->GetComponent<Recorder>();
  }
};

// Holds the log by reference across its waits, so the log must outlive the task.
Task Steps(std::vector<std::string>& out) {
  out.push_back("step1@" + std::to_string(Engine::Current().frameCount()));
  co_await NextFrame{};
  out.push_back("step2@" + std::to_string(Engine::Current().frameCount()));
  co_await WaitSeconds{0.5};
  out.push_back("step3@" + std::to_string(Engine::Current().frameCount()));
}

TEST_F(EngineTest, TaskRunsFirstStepEagerlyThenEachKindOfWait) {
  // At 0.1 s a frame the 0.5 s wait is five frames: step 2 runs in frame 1, frames 2 to 5 bring
  // 0.4 s, and step 3 runs in frame 6.
  app.frameTime = 0.1f;
  Recorder* owner = MakeRecorder(eng.CreateRoot("r"), "o");
  owner->StartTask(Steps(log));
  ASSERT_EQ(log.back(), "step1@0");  // inside the call, before any frame
  app.Step();
  // Being last in the log also shows that the resumed task ran after the owner's Update in that
  // frame.
  EXPECT_EQ(log.back(), "step2@1");
  app.Step(4);  // 0.4 s later: not yet
  EXPECT_EQ(log.back(), "o:Update");
  app.Step();   // 0.5 s after step 2
  EXPECT_EQ(log.back(), "step3@6");
  // A task that has run to its end is dropped from the engine's count.
  EXPECT_EQ(eng.taskCount(), 0u);
}

TEST(SecondsToUs, RoundsToTheNearestWholeMicrosecond) {
  struct Case {
    double seconds;
    int64_t us;
  };
  // Results are clamped to 2^62 either way, half the range of int64_t, so adding a smaller count
  // of microseconds to the limit still cannot overflow.
  constexpr int64_t kLimit = int64_t{1} << 62;
  const Case cases[] = {
      {0, 0},
      {-0.0, 0},
      {1.0 / 60, 16667},  // 16666.67: up, where truncation would lose a microsecond a frame
      {1.0 / 3, 333333},  // 333333.33: down
      {-1.0 / 60, -16667},
      {0.4e-6, 0},
      {1.5e-6, 2},  // halves away from zero
      {-1.5e-6, -2},
      {0.1, 100000},
      {3, 3000000},
      {1e300, kLimit},
      {-1e300, -kLimit},
      {std::numeric_limits<double>::infinity(), kLimit},
      {-std::numeric_limits<double>::infinity(), -kLimit},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsToUs(c.seconds), c.us) << c.seconds;
  // Sixty frames of 1/20 s are three seconds exactly.
  int64_t sum = 0;
  // Each frame gives 50000, and whole numbers add up without the drift that summing 0.05 as a
  // floating-point value could bring.
  for (int i = 0; i < 60; ++i) sum += SecondsToUs(1.0 / 20);
  EXPECT_EQ(sum, 3000000);
}

TEST_F(EngineTest, WaitUntilIsTestedFromTheNextFrame) {
  Recorder* owner = MakeRecorder(eng.CreateRoot("r"), "o");
  // The condition holds from the outset, so only the rule that it is first tested in the next
  // frame keeps the task from resuming inside StartTask.
  bool flag = true;
  int resumed = 0;
  // The lambda takes its variables as parameters instead of capturing them: captures live in the
  // lambda object, not in the coroutine's frame, and could be gone when the task resumes.
  auto task = [](bool& f, int& n) -> Task {
    co_await WaitUntil{[&f] { return f; }};
    ++n;
  };
  owner->StartTask(task(flag, resumed));
  EXPECT_EQ(resumed, 0);
  app.Step();
  EXPECT_EQ(resumed, 1);
}

TEST_F(EngineTest, DestroyingTheOwnerEndsItsTasksAndDelayedCalls) {
  Element* root = eng.CreateRoot("r");
  Recorder* owner = MakeRecorder(root, "o");
  int resumed = 0;
  // This task never returns, so only the end of its owner can bring the task count to zero.
  auto forever = [](int& n) -> Task {
    while (true) {
      co_await NextFrame{};
      ++n;
    }
  };
  owner->StartTask(forever(resumed));
  // Due at 0.1 s, which the single frame before the Destroy must not reach: the log is later
  // searched for any Ping at all.
  owner->Invoke("Ping", 0.1);
  app.Step();
  EXPECT_EQ(resumed, 1);
  eng.Destroy(owner->element());
  // Twenty frames give both the loop and the delayed call time to show themselves if either had
  // outlived the owner.
  app.Step(20);
  EXPECT_EQ(resumed, 1);
  // Zero counts mean the entries were removed, not just passed over when they came due.
  EXPECT_EQ(eng.taskCount(), 0u);
  EXPECT_EQ(eng.invokeCount(), 0u);
  for (auto& l : log) EXPECT_EQ(l.find("Ping"), std::string::npos) << l;
  EXPECT_EQ(log.back(), "o:OnDestroy");
}

// Loads a scene at once from inside the second frame, from the place its case names.
struct NowLoader : ComponentOf<NowLoader> {
  // Read only from Start on, so a scene builder can set it after AddComponent has returned; Awake
  // would be too early.
  enum class From { DelayedCall, FrameTask, Update } from = From::DelayedCall;
  void Awake() override { RegisterCall("Reload", [this] { engine().LoadSceneNow("S"); }); }
  // Start runs in the first frame. A delay of one frame's length, or a task that waits for the
  // next frame, therefore comes due in the second.
  void Start() override {
    if (from == From::DelayedCall) Invoke("Reload", engine().deltaTime());
    if (from == From::FrameTask) StartTask(ReloadNextFrame());
  }
  void Update() override {
    // Update runs every frame, so the frame count has to hold this route back to the second one.
    if (from == From::Update && engine().frameCount() == 2) engine().LoadSceneNow("S");
  }
  Task ReloadNextFrame() {
    co_await NextFrame{};
    engine().LoadSceneNow("S");
  }
};

// Has a delayed call and a frame task due in the second frame too.
struct Busy : ComponentOf<Busy> {
  int* calls = nullptr;
  void Awake() override { RegisterCall("Tick", [this] { ++*calls; }); }
  void Start() override {
    Invoke("Tick", engine().deltaTime());
    StartTask(Loop());
  }
  Task Loop() {
    while (true) {
      co_await NextFrame{};
      ++*calls;
    }
  }
};

struct NowLoadCase {
  const char* name;
  NowLoader::From from;
};
void PrintTo(const NowLoadCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from EngineTest.
class LoadSceneNowInAFrame : public EngineTest, public ::testing::WithParamInterface<NowLoadCase> {};

TEST_P(LoadSceneNowInAFrame, IsRefusedWhileOtherComponentsCallsAreDue) {
  int busyCalls = 0;
  // Busy sits on the surviving root and on the root a load would delete, so in the second frame
  // calls are due on both kinds of element.
  eng.RegisterScene("S", [&](Engine& e) {
    Element* keep = e.CreateRoot("keep");
    e.MarkSurvivor(keep);
    keep->AddComponent<Busy>()->calls = &busyCalls;
    Element* gone = e.CreateRoot("gone");
    gone->AddComponent<NowLoader>()->from = GetParam().from;
    gone->AddComponent<Busy>()->calls = &busyCalls;
  });
  eng.LoadSceneNow("S");
  try {
    app.Step(3);
    // Reached only if all three frames ran without an exception; the refusal is expected to come
    // out of Step as std::logic_error.
    ADD_FAILURE() << "LoadSceneNow inside a frame was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("LoadScene"), std::string::npos) << e.what();
  }
  // The exception left the frame half-way. Were the flag still set, the LoadSceneNow below would
  // be refused as well.
  EXPECT_FALSE(eng.inFrame());
  // Outside a frame it still builds at once, and the engine goes on.
  busyCalls = 0;
  eng.LoadSceneNow("S");
  // A single frame only: the rebuilt loader may ask for its load again in the frame after its
  // Start.
  EXPECT_NO_THROW(app.Step());
  EXPECT_GT(busyCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(FromEachPlace, LoadSceneNowInAFrame,
                         ::testing::Values(NowLoadCase{"DelayedCall", NowLoader::From::DelayedCall},
                                           NowLoadCase{"FrameTask", NowLoader::From::FrameTask},
                                           NowLoadCase{"Update", NowLoader::From::Update}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(EngineTest, DelayedCallsRunWhenDueInOrderAndUnknownNamesThrow) {
  app.frameTime = 0.1f;
  Recorder* a = MakeRecorder(eng.CreateRoot("r"), "a");
  // The later call is asked for first, so the order in the log must come from the due times. With
  // 0.1 s frames they run in frames 3 and 1.
  a->Invoke("Ping", 0.3);
  a->Invoke("Ping", 0.1);
  app.Step(3);
  std::vector<std::string> pings;
  for (auto& l : log)
    if (l.find("Ping") != std::string::npos) pings.push_back(l);
  EXPECT_EQ(pings, (std::vector<std::string>{"a:Ping@1", "a:Ping@3"}));
  // An unregistered name is refused by Invoke itself, not a second later when the call would be
  // due.
  EXPECT_THROW(a->Invoke("NoSuchMethod", 1), std::logic_error);
}

TEST_F(EngineTest, LifeCycleOrderAndCreationOrderUpdates) {
  Element* root = eng.CreateRoot("r");
  MakeRecorder(root, "a");
  MakeRecorder(root, "b");
  app.Step();
  // Both Awakes come from creation, before the Step. In the frame every Start runs before the
  // first Update, so an Update may rely on what another component set up in its Start.
  EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "b:Awake", "a:Start", "b:Start", "a:Update", "b:Update"}));
}

TEST_F(EngineTest, HiddenElementsNeitherStartNorUpdate) {
  Element* root = eng.CreateRoot("r");
  Recorder* r = MakeRecorder(root, "a");
  // Awake has already run at creation, so hiding the parent now can hold back only Start and
  // Update.
  root->SetShown(false);
  app.Step(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:Awake"}));
  root->SetShown(true);
  app.Step();
  EXPECT_EQ(log.back(), "a:Update");
  (void)r;
}

// A component holding a reference into its own template.
struct Holder : ComponentOf<Holder> {
  Label* label = nullptr;
  Element* outside = nullptr;
  int value = 0;
  // Only `label` is handed to the map. `outside` and `value` stay as copied; a pointer into the
  // template that was not remapped here would go on pointing at the template's own part.
  void RemapReferences(const CloneMap& m) override { m.Remap(label); }
};

TEST_F(EngineTest, InstantiateDeepCopiesComponentsAndRemapsInnerReferences) {
  Element* outside = eng.CreateRoot("scene");
  Element* tmpl = eng.CreateTemplate("tile");
  Element* text = tmpl->CreateChild("text");
  auto* lbl = text->AddComponent<Label>();
  lbl->text = "春";
  auto* h = tmpl->AddComponent<Holder>();
  h->label = lbl;
  h->outside = outside;
  h->value = 7;

  Element* copy = eng.Instantiate(*tmpl, outside);
  auto* hc = copy->GetComponent<Holder>();
  ASSERT_NE(hc, nullptr);
  EXPECT_NE(hc, h);
  EXPECT_EQ(hc->value, 7);
  // The copied holder must point at the label in its own subtree, not at the template's.
  EXPECT_EQ(hc->label, copy->Find("text")->GetComponent<Label>());
  EXPECT_NE(hc->label, lbl);
  EXPECT_EQ(hc->outside, outside);  // references outside the template are kept
  // Writing through the copy must leave the template as it was, since later instances are made
  // from it.
  hc->label->text = "眠";
  EXPECT_EQ(lbl->text, "春");
}

TEST_F(EngineTest, DepthFirstSearchVisitsSelfThenChildrenInOrder) {
  Element* root = eng.CreateRoot("r");
  // The border width serves only as a number to know each image by.
  root->AddComponent<Image>()->border = 1;
  Element* a = root->CreateChild("a");
  a->CreateChild("a1")->AddComponent<Image>()->border = 2;
  root->CreateChild("b")->AddComponent<Image>()->border = 3;
  // Added last, yet found before a1's image: the order follows the tree, not the time of creation,
  // giving root 1, a 4, a1 2, b 3.
  a->AddComponent<Image>()->border = 4;
  std::vector<float> order;
  for (Image* i : root->GetComponentsInChildren<Image>()) order.push_back(i->border);
  EXPECT_EQ(order, (std::vector<float>{1, 4, 2, 3}));
}

TEST_F(EngineTest, ReparentingKeepsWorldPositionAndLocalPositionFollowsAnchors) {
  Element* root = eng.CreateRoot("r");  // canvas-sized, centred pivot
  root->size = {1920, 1080};
  Element* left = root->CreateChild("left");
  left->size = {400, 200};
  left->anchor = {0, 0};
  left->pivot = {0, 0};
  left->anchoredPosition = {100, 50};
  Element* tile = left->CreateChild("tile");
  tile->size = {100, 100};
  tile->anchoredPosition = {10, 20};
  const Vec2 before = tile->WorldPivot();
  // The left box has its pivot in its corner at (100, 50). The tile hangs from the box's centre,
  // another (200, 100) on, and is offset by (10, 20), which makes (310, 170).
  EXPECT_EQ(before, (Vec2{100 + 200 + 10, 50 + 100 + 20}));
  // With true the tile keeps its place on screen, so its offset has to be worked out anew for the
  // new parent.
  tile->SetParent(root, true);
  EXPECT_EQ(tile->WorldPivot(), before);
  tile->SetParent(left, false);
  // Local position is measured from the parent's pivot, not from the tile's anchor: zero lands on
  // (100, 50), whereas an anchored position of zero would give the box's centre, (300, 150).
  tile->SetLocalPosition({0, 0, 0});
  EXPECT_EQ(tile->WorldPivot(), (Vec2{100, 50}));  // the parent's pivot
  EXPECT_EQ(tile->localPosition(), (Vec3{0, 0, 0}));
}

TEST_F(EngineTest, SceneLoadHappensAtTheEndOfTheFrameAndKeepsSurvivors) {
  int builtB = 0;
  eng.RegisterScene("A", [&](Engine& e) {
    Element* keep = e.CreateRoot("keep");
    e.MarkSurvivor(keep);
    e.CreateRoot("a-only");
  });
  eng.RegisterScene("B", [&](Engine& e) {
    ++builtB;
    e.CreateRoot("b-only");
  });
  eng.LoadSceneNow("A");
  // Only asks for the load. The builder runs within the next Step, so code after this call still
  // sees scene A.
  eng.LoadScene("B");
  EXPECT_EQ(builtB, 0);
  app.Step();
  EXPECT_EQ(builtB, 1);
  std::vector<std::string> names;
  for (auto& r : eng.roots()) names.push_back(r->name());
  // Scene A's other root is gone, and the survivor stands before the roots of the new scene.
  EXPECT_EQ(names, (std::vector<std::string>{"keep", "b-only"}));
  // An unknown scene is reported at the call, not at the end of the frame.
  EXPECT_THROW(eng.LoadScene("Nope"), std::logic_error);
}

// ---------------------------------------------------------------- handles

// Every one is made in the same place, so a new one has the address of the last one
// released: what a raw pointer kept across frames would take for the old one.
struct SameAddress : ComponentOf<SameAddress> {
  // Gives out the one slot and marks it taken. The size check matters for derived types such as
  // Field, which are larger but use the same 256 bytes.
  static void* operator new(size_t size) {
    EXPECT_LE(size, sizeof(slot));
    EXPECT_FALSE(taken) << "one at a time";
    taken = true;
    return slot;
  }
  // Frees the slot without touching its bytes; the next object made is built over them.
  static void operator delete(void*) { taken = false; }
  // One slot is shared by this type and those derived from it, so only one such component may
  // exist at a time. The alignment suits any ordinary type.
  alignas(std::max_align_t) static inline unsigned char slot[256];
  static inline bool taken = false;
  int id = 0;
};

TEST_F(EngineTest, ARefReadsNullOnceItsComponentIsGoneThoughANewOneHasItsAddress) {
  SameAddress* first = eng.CreateRoot("first")->AddComponent<SameAddress>();
  first->id = 1;
  const Ref<SameAddress> ref = first;
  EXPECT_EQ(ref.Get(), first);
  EXPECT_EQ(ref->id, 1);

  eng.Destroy(first->element());
  EXPECT_EQ(ref, nullptr) << "gone at once, though released at the end of the frame";
  // The slot is freed only at the end of the frame, so without this Step the second component
  // would find it still taken.
  app.Step();
  SameAddress* second = eng.CreateRoot("second")->AddComponent<SameAddress>();
  second->id = 2;
  // If the addresses differed, the checks below would pass without proving anything, so the test
  // stops here.
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first)) << "the fixture reuses the address";
  EXPECT_EQ(ref.Get(), nullptr);
  // Comparing the pointers alone would call these equal; the handle has to know that its own
  // component is gone.
  EXPECT_FALSE(ref == second);
  // A handle made from the new component works at the very address where the old handle reads
  // null.
  EXPECT_EQ(Ref<SameAddress>(second)->id, 2);
  eng.Destroy(second->element());
}

TEST_F(EngineTest, ARefToNothingOrToATemplateReadsNull) {
  EXPECT_EQ(Ref<Recorder>(), nullptr);
  EXPECT_EQ(Ref<Recorder>(nullptr), nullptr);
  // The pointer itself is valid and the component exists; it is its place in a template that makes
  // the handle read null.
  auto* inert = eng.CreateTemplate("template")->AddComponent<SameAddress>();
  EXPECT_FALSE(Ref<SameAddress>(inert)) << "a template's component is outside the scene";
  eng.Destroy(inert->element());
  app.Step();
}

TEST_F(EngineTest, FocusEndsWithTheFieldAndDoesNotPassToOneMadeInItsPlace) {
  // Deriving through SameAddress gives Field the same allocator, so the second field lands where
  // the first one was.
  struct Field : ComponentOf<Field, SameAddress> {
    std::string typed;
    void OnTextInput(const std::string& t) override { typed += t; }
  };
  Field* old = eng.CreateRoot("old")->AddComponent<Field>();
  eng.Focus(old);
  eng.TextInput("a");
  app.Step();
  // Read while the field still exists; after the Destroy and Step below, `old` serves only as an
  // address.
  EXPECT_EQ(old->typed, "a");
  eng.Destroy(old->element());
  app.Step();
  Field* fresh = eng.CreateRoot("fresh")->AddComponent<Field>();
  ASSERT_EQ(static_cast<void*>(fresh), static_cast<void*>(old));
  // Nobody took the focus away: it ended with the field, and a new field at the same address must
  // not inherit it.
  EXPECT_EQ(eng.focused(), nullptr);
  eng.TextInput("b");
  app.Step();
  EXPECT_EQ(fresh->typed, "") << "keys for the released field reach nobody";
  eng.Destroy(fresh->element());
}

// ---------------------------------------------------------------- pointer dispatch

struct Probe : ComponentOf<Probe> {
  std::vector<std::string>* out = nullptr;
  bool drops = false;
  bool HandlesClick() const override { return true; }
  bool HandlesDrag() const override { return true; }
  bool HandlesDrop() const override { return drops; }
  void OnPointerClick(PointerEvent&) override { out->push_back(element()->name() + ":click"); }
  void OnBeginDrag(PointerEvent&) override { out->push_back(element()->name() + ":begin"); }
  void OnDrag(PointerEvent& e) override { total = total + e.delta; }
  void OnEndDrag(PointerEvent&) override { out->push_back(element()->name() + ":end"); }
  void OnDrop(PointerEvent& e) override {
    // pointerDrag is the element being dragged; "-" is logged when there is none.
    out->push_back(element()->name() + ":drop(" + (e.pointerDrag ? e.pointerDrag->name() : "-") + ")");
  }
  Vec2 total;
};

class PointerTest : public EngineTest {
 protected:
  // Makes a 100 by 100 box with a picture and a Probe, placed relative to the parent's centre.
  // Every box takes clicks and drags, and `drops` decides whether it also takes drops.
  Element* Box(Element* parent, const std::string& name, Vec2 pos, bool drops) {
    Element* e = parent->CreateChild(name);
    e->size = {100, 100};
    e->anchoredPosition = pos;
    e->AddComponent<Image>();
    auto* p = e->AddComponent<Probe>();
    p->out = &log;
    p->drops = drops;
    return e;
  }
  void SetUp() override {
    root = eng.CreateRoot("canvas");
    root->AddComponent<Canvas>();
    root->size = {1920, 1080};
  }
  Element* root = nullptr;
};

TEST_F(PointerTest, ClickDragAndDropGoToTheRightElements) {
  Element* a = Box(root, "a", {-300, 0}, true);
  Element* b = Box(root, "b", {300, 0}, true);
  app.Tap(a);
  EXPECT_EQ(log, (std::vector<std::string>{"a:click"}));
  log.clear();
  app.Drag(a, b);
  // The target hears of the drop before the dragged element hears of the end. No click is logged,
  // though the press began on a.
  EXPECT_EQ(log, (std::vector<std::string>{"a:begin", "b:drop(a)", "a:end"}));
  // From x = -300 to x = 300 is 600, so the distance moved before the drag was recognised must be
  // included.
  EXPECT_FLOAT_EQ(a->GetComponent<Probe>()->total.x, 600);  // whole movement, no lag
}

TEST_F(PointerTest, InputFlagOffLetsTheDropReachTheElementBelow) {
  Element* slot = Box(root, "slot", {0, 0}, true);
  // The tile covers its slot exactly, so the same point tests both, and the flag alone decides
  // which of them is hit.
  Element* tile = Box(slot, "tile", {0, 0}, false);
  EXPECT_EQ(eng.HitTest(slot->WorldRect().Center()), tile);
  tile->AddComponent<Panel>()->takesInput = false;
  EXPECT_EQ(eng.HitTest(slot->WorldRect().Center()), slot);
  tile->GetComponent<Panel>()->takesInput = true;
  // A drop on the tile bubbles to its slot, the nearest element that takes drops.
  Element* other = Box(root, "other", {-400, 0}, false);
  app.Drag(other, tile);
  EXPECT_EQ(log, (std::vector<std::string>{"other:begin", "slot:drop(other)", "other:end"}));
}

TEST_F(PointerTest, HiddenElementsAndOverlaysTakeNoInputUnderneath) {
  Element* a = Box(root, "a", {0, 0}, false);
  // Created after a, so it lies above it, and its 400 by 400 area contains the whole box. It has
  // no Probe, so a press it takes leaves no trace in the log.
  Element* cover = root->CreateChild("cover");
  cover->size = {400, 400};
  cover->AddComponent<Image>();
  app.Tap(a);
  EXPECT_TRUE(log.empty());  // the cover is on top and takes the press
  cover->SetShown(false);
  app.Tap(a);
  EXPECT_EQ(log, (std::vector<std::string>{"a:click"}));
}

TEST_F(PointerTest, TwoFingersDragIndependently) {
  Element* a = Box(root, "a", {-600, 0}, true);
  Element* b = Box(root, "b", {-300, 0}, true);
  Element* c = Box(root, "c", {300, 0}, true);
  Element* d = Box(root, "d", {600, 0}, true);
  // The first argument tells the fingers apart. Each press, move and release must use the same
  // number for its own finger.
  eng.PointerDown(1, a->WorldRect().Center());
  eng.PointerDown(2, c->WorldRect().Center());
  app.Step();
  // The movement passed along matches the boxes: from x = -600 to -300 for the first finger, and
  // from 300 to 600 for the second.
  eng.PointerMove(1, b->WorldRect().Center(), {300, 0});
  eng.PointerMove(2, d->WorldRect().Center(), {300, 0});
  app.Step();
  // The second finger lifts first, so its drop and end must come first, and each drop must name
  // the element that this finger was dragging.
  eng.PointerUp(2, d->WorldRect().Center());
  eng.PointerUp(1, b->WorldRect().Center());
  app.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"a:begin", "c:begin", "d:drop(c)", "c:end", "b:drop(a)", "a:end"}));
}

// ---------------------------------------------------------------- layout and canvases

// Any component may lay out its element; it runs once its children have been laid out.
struct LayoutProbe : ComponentOf<LayoutProbe> {
  std::vector<std::string>* out = nullptr;
  void Layout() override { out->push_back(element()->name()); }
};

TEST_F(EngineTest, LayoutRunsChildrenFirstAndSkipsHiddenSubtrees) {
  Element* root = eng.CreateRoot("root");
  Element* a = root->CreateChild("a");
  Element* hidden = root->CreateChild("hidden");
  // A braced list is evaluated from left to right, so a1 is created before a2. The hidden branch
  // gets probes too, otherwise its absence from the log would show nothing.
  for (Element* e : {root, a, a->CreateChild("a1"), a->CreateChild("a2"), hidden, hidden->CreateChild("h1")})
    e->AddComponent<LayoutProbe>()->out = &log;
  hidden->SetShown(false);
  // Called directly, without a frame, so the log holds one layout pass and no more.
  eng.UpdateLayout();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "a", "root"}));
}

// A canvas that is not one of the interface's: the order comes from the component's hook.
struct Layer : ComponentOf<Layer> {
  int order = 0;
  // The engine learns the order through this hook alone, which is why this component can make its
  // root a canvas.
  std::optional<int> CanvasOrder() const override { return order; }
};

TEST_F(EngineTest, CanvasesAreInCanvasOrderThenCreationOrder) {
  struct Root {
    const char* name;
    std::optional<int> order;  // none: not a canvas
  };
  // The two roots of order 0 test the tie, which goes to the one created first. "plain" has no
  // component that gives an order, so it is left out of the result.
  const Root roots[] = {{"top", 2}, {"first0", 0}, {"plain", std::nullopt}, {"second0", 0}, {"under", -1}};
  for (const Root& r : roots) {
    Element* e = eng.CreateRoot(r.name);
    if (r.order) e->AddComponent<Layer>()->order = *r.order;
  }
  std::vector<std::string> names;
  for (const Element* c : eng.Canvases()) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"under", "first0", "second0", "top"}));
}

TEST_F(PointerTest, TheTopCanvasTakesThePointerWhereCanvasesOverlap) {
  Element* below = Box(root, "below", {0, 0}, false);
  Element* over = eng.CreateRoot("over");
  over->AddComponent<Canvas>()->sortOrder = 1;
  over->size = {1920, 1080};
  // Same size and place as "below", so only the order of the canvases can decide the hit.
  Element* above = Box(over, "above", {0, 0}, false);
  EXPECT_EQ(eng.HitTest(below->WorldRect().Center()), above);
  // The new order counts at the very next hit test, with no frame in between.
  over->GetComponent<Canvas>()->sortOrder = -1;
  EXPECT_EQ(eng.HitTest(below->WorldRect().Center()), below);
}

// ---------------------------------------------------------------- fades

TEST(Fade, StepsAtPointOneSecondFrames) {
  HeadlessApp app;
  app.frameTime = 0.1f;
  Element* e = app.engine().CreateRoot("panel");
  auto* p = e->AddComponent<Panel>();
  // Starts hidden, so the check after StartFadeIn shows that the fade itself brings the element
  // into view.
  e->SetShown(false);
  app.Step();
  StartFadeIn(*p);
  // The first step is taken inside the call: alpha is already 0.12 before any frame has run.
  std::vector<float> seen{p->alpha};
  EXPECT_TRUE(e->shown());
  for (int i = 0; i < 9; ++i) {
    app.Step();
    seen.push_back(p->alpha);
  }
  // Each 0.1 s frame adds 0.12. Eight steps reach 0.96, the ninth would give 1.08 and stops at 1,
  // and the tenth value shows that it stays there.
  const std::vector<float> want{0.12f, 0.24f, 0.36f, 0.48f, 0.60f, 0.72f, 0.84f, 0.96f, 1.0f, 1.0f};
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(seen[i], want[i], 1e-5) << i;

  StartFadeOut(*p);
  seen = {p->alpha};
  for (int i = 0; i < 8; ++i) {
    app.Step();
    seen.push_back(p->alpha);
  }
  // The same step downwards from 1: eight steps leave 0.04, and the ninth stops at 0 instead of
  // going negative, after which the element is hidden.
  const std::vector<float> out{0.88f, 0.76f, 0.64f, 0.52f, 0.40f, 0.28f, 0.16f, 0.04f, 0.0f};
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(seen[i], out[i], 1e-5) << i;
  EXPECT_FALSE(e->shown());
}

TEST(Fade, ANewFadeEndsTheOneRunningOnThePanel) {
  HeadlessApp app;
  app.frameTime = 0.1f;
  Element* e = app.engine().CreateRoot("panel");
  auto* p = e->AddComponent<Panel>();
  StartFadeOut(*p);
  // A fade-out takes eight such frames after the call, so after three it is still running.
  app.Step(3);
  EXPECT_TRUE(IsFadingOut(*p));
  StartFadeIn(*p);  // re-entered before the fade-out ended
  EXPECT_TRUE(IsFading(*p));
  EXPECT_FALSE(IsFadingOut(*p));  // the fade knows its own direction
  // Longer than either fade needs. A fade-out that was still running beside the new one would have
  // hidden the element by now.
  app.Step(20);
  EXPECT_TRUE(e->shown());
  EXPECT_FLOAT_EQ(p->alpha, 1);
  EXPECT_FALSE(IsFading(*p));
  EXPECT_FALSE(IsFadingOut(*p));
}

}  // namespace
}  // namespace pt
