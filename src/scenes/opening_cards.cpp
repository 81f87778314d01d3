#include "scenes/opening_cards.h"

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
}  // namespace

Element* MakeOpeningCard(Engine& engine, Element* parent, const std::string& name, OpeningCard card,
                         Language_ImageController* images, Language_TextController* texts, float pictureWidth) {
  const CardContent c = ContentOf(card);
  Element* screen = parent->CreateChild(name);
  screen->stretch = true;
  Resources& res = *engine.services().resources;
  const Picture chs = res.LoadPicture(std::string("pictures/") + c.picture + "_chs.png");
  const Picture eng = res.LoadPicture(std::string("pictures/") + c.picture + "_eng.png");
  if (chs.width > 0 && eng.width > 0 && images) {
    images->AddWorded(kit::PictureBox(screen, "Picture", chs, {0, 0}, pictureWidth), chs, eng);
  } else {
    kit::Words{texts}.Text(screen, "Caption", c.chs, c.eng, 96, {0, 0}, {1600, 400}, kit::kInk, FontFace::Poem);
  }
  return screen;
}

}  // namespace pt
