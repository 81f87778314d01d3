#pragma once
// Swapping a scene's fixed labels and worded pictures between the two languages.
#include <string>
#include <vector>

#include "platform/ui.h"

namespace pt {

class Language_TextController : public ComponentOf<Language_TextController> {
 public:
  static Language_TextController* instate;  // the spelling is deliberate: the game binds to this name
  std::vector<Label*> textObjs;
  std::vector<std::string> Chs;
  std::vector<std::string> Eng;

  ~Language_TextController() override;
  void Awake() override { instate = this; }
  // 1 chooses English; any other value Chinese.
  void ChangeLanguege(int i);  // the spelling is deliberate: the game binds to this name
};

class Language_ImageController : public ComponentOf<Language_ImageController> {
 public:
  static Language_ImageController* instate;  // the spelling is deliberate: the game binds to this name
  std::vector<Image*> ImgObjs;
  std::vector<Picture> Chs;
  std::vector<Picture> Eng;

  ~Language_ImageController() override;
  void Awake() override { instate = this; }
  // Gives each image its picture in the chosen language; the width stays and the
  // height follows the picture's proportions.
  void ChangeLanguege(int i);  // the spelling is deliberate: the game binds to this name
};

}  // namespace pt
