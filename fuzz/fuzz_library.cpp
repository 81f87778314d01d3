// Theme files of any content through the loader, the split and the cutting.
#include <cstdint>
#include <string>

#include "poems/poem_library.h"
#include "poems/poem_text.h"
#include "text/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The input holds up to eight files separated by NUL bytes.
  const std::vector<std::string> files = pt::Split(input, std::string_view("\0", 1));
  pt::JoinedLibrary lib = pt::LoadTextData(
      [&](const std::string& name) -> std::optional<std::string> {
        const size_t i = static_cast<size_t>(name[4] - '1');
        if (i >= files.size()) return std::nullopt;
        return files[i];
      },
      [](const std::string&) {});
  pt::LibraryTables t = pt::SplitLibrary(lib);
  if (t.poemContent)
    for (const std::string& theme : *t.poemContent)
      for (const std::string& text : pt::Split(theme, "|")) {
        const std::u16string u = pt::ToU16(text);
        (void)pt::CutParts(u);
        (void)pt::PreviewLines(u);
      }
  if (t.poemName)
    for (const std::string& entry : *t.poemName) (void)pt::PoemTitles(entry);
  return 0;
}
