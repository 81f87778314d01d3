#pragma once
// Swapping a scene's fixed labels and worded pictures between the two languages.
// The game's design fixes the names instate and ChangeLanguege, spelling included.
#include <string>
#include <vector>

#include "platform/ui.h"

namespace pt {

class Language_TextController : public ComponentOf<Language_TextController> {
 public:
  static Language_TextController* instate;
  std::vector<Label*> textObjs;
  std::vector<std::string> Chs;
  std::vector<std::string> Eng;

  ~Language_TextController() override;
  void Awake() override { instate = this; }
  // 1 chooses English; any other value Chinese.
  void ChangeLanguege(int i);
  // Registers a label worded in both languages; returns it.
  Label* AddWorded(Label* l, std::string chs, std::string eng);
};

class Language_ImageController : public ComponentOf<Language_ImageController> {
 public:
  static Language_ImageController* instate;
  std::vector<Image*> ImgObjs;
  std::vector<Picture> Chs;
  std::vector<Picture> Eng;

  ~Language_ImageController() override;
  void Awake() override { instate = this; }
  // Gives each image its picture in the chosen language; the width stays and the
  // height follows the picture's proportions.
  void ChangeLanguege(int i);
  // Registers an image with its picture in each language; returns it.
  Image* AddWorded(Image* img, Picture chs, Picture eng);
};

// Applies a language (as ChangeLanguege takes it) to the scene's localisers, where present.
void ApplyLanguage(int lng);

}  // namespace pt
