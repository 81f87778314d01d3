/*
 * Each helper creates a child, sets its geometry and then attaches at most one component,
 * returning a pointer that the parent's tree owns.
 */
#include "platform/element_kit.h"

namespace pt::kit {

Element* Placed(Element* parent, const std::string& name, Vec2 pos, Vec2 size) {
  Element* e = parent->CreateChild(name);
  e->anchoredPosition = pos;
  e->size = size;
  return e;
}

Element* Fill(Element* parent, const std::string& name, Color c) {
  Element* e = parent->CreateChild(name);
  // Anchor and pivot both default to the centre, so the rectangle matches the parent's exactly.
  e->stretch = true;
  e->AddComponent<Image>()->color = c;
  return e;
}

Element* Box(Element* parent, const std::string& name, Vec2 pos, Vec2 size, Color c) {
  Element* e = Placed(parent, name, pos, size);
  // Outside a build, Awake has already run when the colour is set.
  e->AddComponent<Image>()->color = c;
  return e;
}

Label* Text(Element* parent, const std::string& name, const std::string& text, float fontSize, Vec2 pos, Vec2 size,
            Color c, FontFace face) {
  auto* l = Placed(parent, name, pos, size)->AddComponent<Label>();
  l->text = text;
  l->fontSize = fontSize;
  l->color = c;
  l->face = face;
  return l;
}

}  // namespace pt::kit
