#include "platform/web/text_edit.h"

namespace pt::web {

namespace {
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

TextEdit EditBetween(const std::string& from, const std::string& to) {
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  // Back to the start of the code point the two part in.
  while (common > 0 && common < from.size() && Continuation(from[common])) --common;
  while (common > 0 && common < to.size() && Continuation(to[common])) --common;
  TextEdit e;
  for (size_t i = common; i < from.size(); ++i)
    if (!Continuation(from[i])) ++e.backspaces;
  e.insert = to.substr(common);
  return e;
}

}  // namespace pt::web
