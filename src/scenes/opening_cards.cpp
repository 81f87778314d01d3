#include "scenes/opening_cards.h"

#include <optional>

#include "opening/language.h"
#include "scenes/ui_kit.h"

namespace pt {

namespace {
struct CardContent {
  const char* picture;
  const char* chs;
  const char* eng;
};

CardContent ContentOf(OpeningCard card) {
  switch (card) {
    case OpeningCard::Title: return {"opening_title", "詩句拼圖", "Poem Tiles"};
    case OpeningCard::HowTo:
      return {"opening_howto", "拖曳字塊到空格，或輕觸兩格交換", "Drag a tile into a blank, or tap two slots to swap"};
  }
  return {"", "", ""};
}

// Shows only what lies inside its element's rectangle.
class ClipToBox : public ComponentOf<ClipToBox> {
 public:
  std::optional<Rect> ClipRect() const override { return element()->WorldRect(); }
};

// Shows the card's wide picture on its side and its upright arrangement upright.
class CardTurn : public ComponentOf<CardTurn> {
 public:
  Element* wide = nullptr;
  Element* upright = nullptr;
  void Layout() override {
    const bool portrait = engine().portrait();
    if (wide) wide->SetShown(!portrait);
    if (upright) upright->SetShown(portrait);
  }
  void RemapReferences(const CloneMap& m) override {
    m.Remap(wide);
    m.Remap(upright);
  }
};

// The paper's texture in a part would end in a straight line where the part is cut out of the
// picture, a faint box on the flat paper round it. Over the part's margin (which holds no
// drawing) the flat paper colour lies at two thirds' strength, then opaque over the outer half,
// so the texture fades out in two steps. No pixel is blended twice (the opaque frame replaces
// what is under it), and at 170 of 255 the software renderer's blend of the paper over itself
// comes back as the paper: at half strength each blend came out a step darker, a band that drew
// the box again.
void Feather(Element* part, Vec2 size, float scale) {
  const float margin = kHowToFeather * scale;
  Color paper = kit::kPaper;
  for (float a : {170.0f / 255, 1.0f}) {
    paper.a = a;
    Image* img = kit::Box(part, "Feather", {0, 0}, size, paper)->GetComponent<Image>();
    img->border = a < 1 ? margin : margin / 2;
    img->hitTarget = false;
  }
}

// A part of the picture, given in the units of the picture drawn 1920 wide (y from its top
// edge), drawn scale times that size with its centre at pos.
Element* PicturePart(Element* parent, const std::string& name, const Picture& chs, const Picture& eng,
                     Language_ImageController* images, const Rect& part, Vec2 pos, float scale) {
  Element* clip = parent->CreateChild(name);
  clip->anchoredPosition = pos;
  clip->size = {part.w * scale, part.h * scale};
  clip->AddComponent<ClipToBox>();
  const float width = kDesignWidth * scale;
  const float height = chs.width > 0 ? width * static_cast<float>(chs.height) / static_cast<float>(chs.width) : 0;
  const Vec2 centre = {(part.x + part.w / 2) * scale, (part.y + part.h / 2) * scale};
  images->AddWorded(kit::PictureBox(clip, "Picture", chs, {width / 2 - centre.x, centre.y - height / 2}, width), chs,
                    eng);
  Feather(clip, clip->size, scale);
  return clip;
}

// Upright, the how-to card's heading, its two panels and its closing line stand one above the
// other, each larger than the whole card would be at the canvas's width. Each part keeps a
// margin of bare paper round its drawing in both languages, wider than the feather at its edge.
constexpr HowToPart kHowToParts[] = {{"Heading", {680, 24, 560, 170}},
                                {"Drag", {64, 190, 892, 782}},
                                {"Tap", {964, 190, 892, 782}},
                                {"Closing", {500, 956, 920, 100}}};
constexpr float kHowToUprightScale = 0.85f;  // the parts' margins keep them apart

}  // namespace

float HowToUprightHeight() {
  float h = 0;
  for (const HowToPart& p : kHowToParts) h += p.rect.h * kHowToUprightScale;
  return h;
}

std::span<const HowToPart> HowToUprightParts() { return kHowToParts; }

Element* MakeOpeningCard(Engine& engine, Element* parent, const std::string& name, OpeningCard card,
                         Language_ImageController* images, Language_TextController* texts, float pictureWidth) {
  const CardContent c = ContentOf(card);
  Element* screen = parent->CreateChild(name);
  screen->stretch = true;
  Resources& res = *engine.services().resources;
  const Picture chs = res.LoadPicture(std::string("pictures/") + c.picture + "_chs.png");
  const Picture eng = res.LoadPicture(std::string("pictures/") + c.picture + "_eng.png");
  if (chs.width > 0 && eng.width > 0 && images) {
    Element* wide = images->AddWorded(kit::PictureBox(screen, "Picture", chs, {0, 0}, pictureWidth), chs, eng)->element();
    Element* upright = screen->CreateChild("Upright");
    upright->stretch = true;
    if (card == OpeningCard::HowTo) {
      float top = HowToUprightHeight() / 2;
      for (const HowToPart& p : kHowToParts) {
        const float h = p.rect.h * kHowToUprightScale;
        PicturePart(upright, p.name, chs, eng, images, p.rect, {0, top - h / 2}, kHowToUprightScale);
        top -= h;
      }
    } else {
      // The title card keeps its proportions at the canvas's width.
      images->AddWorded(kit::PictureBox(upright, "Picture", chs, {0, 0}, kit::kPortrait.x), chs, eng);
    }
    auto* turn = screen->AddComponent<CardTurn>();
    turn->wide = wide;
    turn->upright = upright;
  } else {
    kit::Words{texts}.Text(screen, "Caption", c.chs, c.eng, 96, {0, 0}, {1600, 400}, kit::kInk, FontFace::Poem);
  }
  return screen;
}

}  // namespace pt
