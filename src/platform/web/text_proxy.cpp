#include "platform/web/text_proxy.h"

#include <cstdlib>

#include "platform/engine.h"
#include "platform/letterbox.h"
#include "platform/ui.h"
#include "platform/web/browser_calls.h"
#include "platform/web/text_edit.h"

namespace pt::web {

namespace {

std::string Read(int which) {
  char* p = pt_text_read(which);
  std::string s = p ? p : "";
  std::free(p);
  return s;
}

}  // namespace

void TextProxy::Sync(Engine& engine, int canvasWidth, int canvasHeight) {
  const auto* field = dynamic_cast<const InputField*>(engine.focused());
  if (!field || !field->element()) {
    if (shown_) pt_text_hide();
    shown_ = false;
    field_ = nullptr;
    return;
  }
  const PixelRect r = Letterbox::ForWindow(canvasWidth, canvasHeight).ToWindow(field->element()->WorldRect());
  // A field made where a released one was is another field: compared by handle, not address.
  if (field_ != field) {
    field_ = field;
    sent_ = field->text;
    composition_.clear();
    sentThisFrame_ = false;
  }
  pt_text_show(r.x, r.y, r.w, r.h, field->text.c_str());
  shown_ = true;
  const int flags = pt_text_flags();
  const bool composing = (flags & 1) != 0;
  if (composing) {
    const std::string now = Read(1);
    if (now != composition_) engine.TextEditing(composition_ = now);
    return;
  }
  if (!composition_.empty()) engine.TextEditing(composition_ = "");
  const std::string value = Read(0);
  if (value != sent_) {
    const TextEdit e = EditBetween(sent_, value);
    for (size_t i = 0; i < e.backspaces; ++i) engine.KeyBackspace();
    if (!e.insert.empty()) engine.TextInput(e.insert);
    sent_ = value;
    sentThisFrame_ = true;
  } else if (!sentThisFrame_ && field->text != sent_) {
    // The field kept less than was typed (its length limit, refused characters): the box follows it.
    sent_ = field->text;
    pt_text_set(sent_.c_str());
  } else {
    sentThisFrame_ = false;
  }
  if (flags & 2) engine.KeyReturn();
}

}  // namespace pt::web
