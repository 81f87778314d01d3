// poem-tiles-themes: checks and dumps the theme files for content authors.
#include <iostream>
#include <string>
#include <vector>

#include "themes_check.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return pt::themes::RunThemesTool(args, std::cout, std::cerr);
}
