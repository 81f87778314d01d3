/*
 * Keeps worded labels and pictures in parallel lists and rewrites them when the language changes.
 * AddWorded fills the same slot in three lists, and ChangeLanguege walks them by index, reading
 * from the list of the chosen language. ApplyLanguage reaches both controllers through their
 * instate pointers, which Awake sets and the destructors clear.
 */
#include "opening/language.h"

namespace pt {

Language_TextController* Language_TextController::instate = nullptr;
Language_ImageController* Language_ImageController::instate = nullptr;

Language_TextController::~Language_TextController() {
  // Awake of a newer controller may already have taken over instate; that pointer must survive the
  // end of the older one.
  if (instate == this) instate = nullptr;
}

Language_ImageController::~Language_ImageController() {
  if (instate == this) instate = nullptr;
}

Label* Language_TextController::AddWorded(Label* l, std::string chs, std::string eng) {
  textObjs.push_back(l);
  Chs.push_back(std::move(chs));
  Eng.push_back(std::move(eng));
  return l;
}

Image* Language_ImageController::AddWorded(Image* img, Picture chs, Picture eng) {
  ImgObjs.push_back(img);
  Chs.push_back(std::move(chs));
  Eng.push_back(std::move(eng));
  return img;
}

void ApplyLanguage(int lng) {
  if (Language_TextController::instate) Language_TextController::instate->ChangeLanguege(lng);
  if (Language_ImageController::instate) Language_ImageController::instate->ChangeLanguege(lng);
}

void Language_TextController::ChangeLanguege(int i) {
  const std::vector<std::string>& texts = i == 1 ? Eng : Chs;
  // Stops at the shorter list, so a label without a wording keeps its text.
  for (size_t j = 0; j < textObjs.size() && j < texts.size(); ++j)
    if (textObjs[j]) textObjs[j]->text = texts[j];
}

void Language_ImageController::ChangeLanguege(int i) {
  const std::vector<Picture>& pics = i == 1 ? Eng : Chs;
  for (size_t j = 0; j < ImgObjs.size() && j < pics.size(); ++j) {
    Image* img = ImgObjs[j];
    if (!img) continue;
    const Picture& pic = pics[j];
    // At width 300, a picture of 600 by 200 gives the height 200 * (300 / 600) = 100.
    Element* e = img->element();
    // A picture without a pixel size (missing file) keeps the current height.
    if (pic.width > 0 && pic.height > 0)
      e->size = {e->size.x, static_cast<float>(pic.height) * (e->size.x / static_cast<float>(pic.width))};
    img->picture = pic;
  }
}

}  // namespace pt
