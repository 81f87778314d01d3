/*
 * Checks theme files line by line, looks across them for problems of the joined library, and
 * prints that library as JSON. RunThemesTool picks the command, and ReadThemeDir loads the files
 * into memory in theme order, so a file's position in the vector is its theme index. For a check,
 * CheckLibrary runs a fresh Checker on each file, then loads the files through the same library
 * calls that DumpJson uses and compares titles across themes. Problems are collected rather than
 * thrown, so one run reports many; a failed read ends the command before either job starts.
 */
#include "themes_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "poems/poem_library.h"
#include "poems/poem_text.h"
#include "text/utf.h"

namespace pt::themes {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000
constexpr std::u16string_view kClauseMarks = u"，；。！？";
// Unlike kClauseMarks this includes the ASCII comma: such a comma cuts a text, but a text that
// ends with one still fails EndsWithClauseMark.
constexpr std::u16string_view kCutMarks = u"，,；！？。";
constexpr std::string_view kAsciiPunctuation = ",?!;:";

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != s.npos; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string CodePoint(char32_t c) {
  // Room for "U+", the eight hex digits a 32-bit value can need, and the terminator. %04X pads
  // short values, so 0x41 prints as U+0041.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

bool IsIdeograph(char32_t c) {
  // U+3007 is the ideographic zero, which lies outside the ideograph blocks. The ranges stay
  // within 16 bits, so an ideograph such as U+20000 returns false and CheckText lists it as stray.
  return c == 0x3007 || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

// The pieces of a text as the game cuts them, empty ones kept (CutParts drops those, and
// finding them is the point here). The last piece is never played.
std::vector<std::u16string> RawPieces(const std::u16string& text) {
  // A single 」 anywhere switches the whole text to the MarkClauses cut; 』 alone does not.
  if (text.find(u'」') != std::u16string::npos) return Split(MarkClauses(text), u"|");
  // Starting with one piece means n marks give n + 1 pieces, and even an empty text gives one.
  // "春眠，不觉。" becomes "春眠", "不觉" and a final empty piece.
  std::vector<std::u16string> pieces(1);
  for (char16_t c : text) {
    if (kCutMarks.find(c) != kCutMarks.npos) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

bool EndsWithClauseMark(const std::u16string& t) {
  size_t n = t.size();
  // One closing quote at most is skipped, so "。」" passes while "。」』" does not.
  if (n > 0 && (t[n - 1] == u'」' || t[n - 1] == u'』')) --n;
  return n > 0 && kClauseMarks.find(t[n - 1]) != kClauseMarks.npos;
}

// The decoy pool draws from positions 0 .. L-2 of every part and keeps what is not punctuation.
bool GivesDecoy(const std::u16string& part) {
  // Written as i + 1 < size because size() - 1 would wrap around on an empty part. A part of one
  // character never enters the loop and gives no decoy.
  for (size_t i = 0; i + 1 < part.size(); ++i) {
    if (!IsPunctuation(part[i])) return true;
  }
  return false;
}

// Code points of a UTF-16 text, a lone surrogate standing for itself.
std::vector<char32_t> CodePoints(const std::u16string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits above a base of 0x10000: D840 DC00 gives 0x10000 + (0x40 << 10)
      // + 0 = U+20000. The extra ++i then steps over the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::string Shorten(const std::u16string& s) {
  constexpr size_t kMax = 12;
  // The limit counts UTF-16 units: 12 are shown whole, 13 become the first 12 and an ellipsis.
  return s.size() <= kMax ? ToU8(s) : ToU8(s.substr(0, kMax)) + "…";
}

// Checks one file and collects its problems. It keeps a reference to the ThemeFile, which must
// outlive it.
class Checker {
 public:
  explicit Checker(const ThemeFile& f) : file_(f) {}

  // Moves problems_ out on return, so use a new Checker for each file, as CheckThemeFile does.
  std::vector<Problem> Run() {
    const std::string& bytes = file_.bytes;
    if (bytes.empty()) {
      Add(1, "empty file");
      return std::move(problems_);
    }
    // The mark is reported but left in place, which is why CheckHeader also compares the first
    // name with kBom.
    if (bytes.starts_with(kBom)) Add(1, "byte order mark at the start of the file");

    std::vector<std::string> lines = Split(bytes, "\n");
    const int count = static_cast<int>(lines.size());
    // Split leaves an empty last element when the file ends with a line feed, so text there means
    // the final one is absent.
    if (!lines.back().empty()) {
      Add(count, "no line feed at the end of the file");
    } else if (count >= 3 && lines[count - 2].empty()) {
      int first = count - 2;
      while (first > 1 && lines[first - 1].empty()) --first;
      Add(first + 1, "blank line at the end of the file (end it with exactly one line feed)");
    }

    int poems = 0;
    for (int i = 0; i < count; ++i) {
      std::string line = lines[i];
      const int n = i + 1;
      if (Contains(line, "\r")) {
        Add(n, "carriage return (write LF line ends)");
        // Once reported, the CR is dropped so that it does not also show up as a stray character
        // or as part of a name. An otherwise blank CRLF line then counts as blank.
        line = RemoveAll(line, '\r');
      }
      if (!IsValidUtf8(line)) {
        Add(n, "malformed UTF-8");
        // Still counted as a poem, so that one bad byte does not also cause a wrong poem count.
        // The remaining checks are skipped because they decode the text.
        if (i > 0 && Contains(line, "|")) ++poems;
        continue;
      }
      if (i == 0) {
        CheckHeader(n, line);
      } else if (Contains(line, "|")) {
        ++poems;
        CheckPoemLine(n, line);
      } else if (!line.empty()) {
        // Blank lines between poems pass without a problem here.
        Add(n, "line without \"|\" (the game skips it)");
      }
    }
    if (poems < kMinPoems || poems > kMaxPoems) {
      Add(1, std::to_string(poems) + " poems; a theme holds " + std::to_string(kMinPoems) +
                 " to " + std::to_string(kMaxPoems));
    }
    return std::move(problems_);
  }

 private:
  void Add(int line, std::string what) { problems_.push_back({file_.name, line, std::move(what)}); }

  void CheckHeader(int n, const std::string& line) {
    std::vector<std::string> names = Split(line, "|");
    if (names.size() < 2) {
      Add(n, "header without \"|\" between the Chinese and English theme names "
             "(the game stops loading at this theme)");
      // The checks below read names[1], which does not exist without a "|".
      return;
    }
    if (names.size() > 2) Add(n, "more than one \"|\" in the header (the game ignores the rest)");
    if (names[0].empty() || names[0] == kBom) Add(n, "empty Chinese theme name");
    if (names[1].empty()) Add(n, "empty English theme name");
    if (Contains(line, kThemeSeparator)) Add(n, "theme name holds \"&921\"");
  }

  void CheckName(int n, const char* what, const std::string& name) {
    if (name.empty()) {
      Add(n, std::string("empty ") + what);
      return;
    }
    for (std::string_view bad : {std::string_view(","), std::string_view(" "),
                                 std::string_view(kThemeSeparator)}) {
      if (Contains(name, bad)) {
        Add(n, std::string(what) + " " + Quoted(name) + " holds " +
                   (bad == " " ? std::string("a space") : Quoted(bad)));
      }
    }
  }

  // Expects a line that holds "|", which Run has tested; otherwise d[1] would not exist.
  void CheckPoemLine(int n, const std::string& line) {
    std::vector<std::string> d = Split(line, "|");
    if (d.size() > 2) Add(n, "more than one \"|\" in a poem line (the game drops what follows)");

    std::vector<std::string> field = Split(d[0], kIdeographicSpace);
    if (field.size() < 2) {
      Add(n, "title without an author (title, ideographic space U+3000, author)");
      // Without the separator the whole field is taken as the title, so its other faults are still
      // reported in the same run.
      CheckName(n, "title", field[0]);
    } else {
      if (field.size() > 2) Add(n, "more than one ideographic space in the title field");
      CheckName(n, "title", field[0]);
      CheckName(n, "author", field[1]);
    }
    CheckText(n, d[1]);
  }

  void CheckText(int n, const std::string& raw) {
    if (Contains(raw, " ")) Add(n, "space in the poem text");
    if (Contains(raw, kThemeSeparator)) Add(n, "poem text holds \"&921\"");
    for (char c : kAsciiPunctuation) {
      if (raw.find(c) != raw.npos) {
        Add(n, "ASCII " + Quoted(std::string(1, c)) + " in the poem text (write it full-width)");
      }
    }
    // Spaces were reported above and are removed before cutting, so they do not count as
    // characters of a part. A text made up of spaces gets both the space problem and the empty
    // one.
    const std::u16string text = ToU16(RemoveAll(raw, ' '));
    if (text.empty()) {
      Add(n, "empty poem text");
      return;
    }
    // Stray characters are gathered into one problem for the line.
    std::string stray;
    for (char32_t c : CodePoints(text)) {
      // ASCII marks already have their own message above, so they are not stray as well. The range
      // test must come before the cast: U+012C cut to one byte would pass for a comma (0x2C).
      const bool ascii = c < 0x80 && kAsciiPunctuation.find(static_cast<char>(c)) != kAsciiPunctuation.npos;
      const bool punctuation = c <= 0xFFFF && IsPunctuation(static_cast<char16_t>(c));
      if (!IsIdeograph(c) && !punctuation && !ascii) {
        std::string cp = CodePoint(c);
        if (!Contains(stray, cp)) stray += (stray.empty() ? "" : ", ") + cp;
      }
    }
    if (!stray.empty()) Add(n, "stray characters in the poem text: " + stray);
    if (!EndsWithClauseMark(text)) {
      Add(n, "poem text does not end with a clause mark (，；。！？, then possibly 」 or 』)");
    }

    std::vector<std::u16string> pieces = RawPieces(text);
    // RawPieces returns at least the piece after the last mark, and that one is left out. "春眠，不觉。"
    // has three pieces and two played parts; without the final mark it would have one.
    const size_t played = pieces.size() - 1;
    for (size_t j = 0; j < played; ++j) {
      const std::string which = "part " + std::to_string(j + 1);
      if (pieces[j].empty()) {
        Add(n, "empty " + which + " (two clause marks in a row)");
      } else if (!GivesDecoy(pieces[j])) {
        Add(n, which + " " + Quoted(Shorten(pieces[j])) +
                   " gives the decoy pool nothing (it needs a character that is not "
                   "punctuation before its last one)");
      }
    }
    if (played > static_cast<size_t>(kMaxParts)) {
      Add(n, std::to_string(played) + " parts; a poem has at most " + std::to_string(kMaxParts));
    }
  }

  const ThemeFile& file_;
  std::vector<Problem> problems_;
};

// 1-based line numbers of the poem lines of a file, in the order the game counts poems.
std::vector<int> PoemLines(const std::string& bytes) {
  std::vector<int> out;
  std::vector<std::string> lines = Split(bytes, "\n");
  // Starts at 1 to pass over the header, which also holds "|". Lines are tested as raw bytes, so a
  // malformed poem line keeps its place in the numbering.
  for (size_t j = 1; j < lines.size(); ++j) {
    if (Contains(lines[j], "|")) out.push_back(static_cast<int>(j) + 1);
  }
  return out;
}

JoinedLibrary Load(const std::vector<ThemeFile>& files) {
  // Serves the loader from memory by matching the requested name to a theme index. With fewer
  // files than kThemeCount the later names return nullopt, as a missing file would.
  auto load = [&files](const std::string& name) -> std::optional<std::string> {
    for (int a = 0; a < kThemeCount && a < static_cast<int>(files.size()); ++a) {
      if (ThemeResourceName(a) == name) return files[a].bytes;
    }
    return std::nullopt;
  };
  return LoadTextData(load, [](const std::string&) {});
}

// How many themes the game reads before a missing file or a header without "|" stops it.
int LoadedThemes(const std::vector<ThemeFile>& files) {
  int a = 0;
  // The bounds tests come first so that files[a] is not read past the end. Counting stops at the
  // first bad header, even if later files are good.
  while (a < kThemeCount && a < static_cast<int>(files.size()) &&
         Contains(Split(files[a].bytes, "\n")[0], "|")) {
    ++a;
  }
  return a;
}

void JsonArray(std::ostream& os, const std::vector<std::string>& items) {
  os << '[';
  for (size_t i = 0; i < items.size(); ++i) os << (i ? ", " : "") << JsonString(items[i]);
  os << ']';
}

void JsonArray(std::ostream& os, const std::vector<std::u16string>& items) {
  std::vector<std::string> u8;
  for (const auto& s : items) u8.push_back(ToU8(s));
  JsonArray(os, u8);
}

// Writes null for an absent table, which keeps it apart from one that is present but empty ([]).
void JsonTable(std::ostream& os, const std::optional<std::vector<std::string>>& table) {
  if (table) {
    JsonArray(os, *table);
  } else {
    os << "null";
  }
}

const char* kUsage =
    "Usage: poem-tiles-themes check DIR\n"
    "  or:  poem-tiles-themes dump DIR\n"
    "  or:  poem-tiles-themes --help\n"
    "\n"
    "DIR holds the theme files Data1_1.txt ... Data8_1.txt.\n"
    "\n"
    "Commands:\n"
    "  check DIR   print one line per problem as FILE:LINE: what is wrong (lines count\n"
    "              from 1); exit with 0 when there is none, 1 otherwise\n"
    "  dump DIR    print the library as the game reads it, as one JSON object: the\n"
    "              tables themeName, themeName_Eng, poemName, poemContent, and for every\n"
    "              poem its theme and poem index, title, author, text, preview lines,\n"
    "              the parts played and totalPoemPart\n"
    "  --help      show this help\n"
    "\n"
    "Exit status 2: bad usage, or a directory or file that cannot be read.\n";

}  // namespace

std::string FormatProblem(const Problem& p) {
  return p.file + ":" + std::to_string(p.line) + ": " + p.what;
}

std::vector<Problem> CheckThemeFile(const ThemeFile& file) { return Checker(file).Run(); }

std::vector<Problem> CheckLibrary(const std::vector<ThemeFile>& files) {
  std::vector<Problem> all;
  for (const ThemeFile& f : files) {
    std::vector<Problem> p = CheckThemeFile(f);
    all.insert(all.end(), p.begin(), p.end());
  }

  // The second pass works on the joined tables instead of single files, and covers just the themes
  // the loader reaches.
  const LibraryTables tables = SplitLibrary(Load(files));
  const int loaded = LoadedThemes(files);
  std::map<std::string, std::pair<std::string, int>> seen;  // title -> where it was first used
  for (int t = 0; t < loaded; ++t) {
    const std::string name = tables.poemName ? (*tables.poemName)[t] : std::string();
    const std::string content = tables.poemContent ? (*tables.poemContent)[t] : std::string();
    const std::vector<PoemTitle> titles = PoemTitles(name);
    const size_t texts = Split(content, "|").size();
    if (titles.size() != texts) {
      all.push_back({files[t].name, 1,
                     "the game reads " + std::to_string(titles.size()) + " titles and " +
                         std::to_string(texts) + " texts"});
      // With the counts out of step, titles can no longer be matched to poem lines, so this theme
      // adds nothing to the duplicate search.
      continue;
    }
    const std::vector<int> lines = PoemLines(files[t].bytes);
    // Pairs the p-th title with the p-th poem line to get a line number; the double bound guards
    // against lists of different length.
    for (size_t p = 0; p < titles.size() && p < lines.size(); ++p) {
      const std::string& title = titles[p].title;
      // CheckName has already reported empty titles, and two of them should not count as a
      // duplicate.
      if (title.empty()) continue;
      // try_emplace leaves an existing entry alone, so a third use of a title also points to the
      // first. The map outlives the theme loop, which is how repeats in different files are found.
      auto [it, fresh] = seen.try_emplace(title, files[t].name, lines[p]);
      if (!fresh) {
        all.push_back({files[t].name, lines[p],
                       "title " + Quoted(title) + " is already used at " + it->second.first + ":" +
                           std::to_string(it->second.second) +
                           " (leaderboards are kept by title)"});
      }
    }
  }
  return all;
}

std::string DumpJson(const std::vector<ThemeFile>& files) {
  const LibraryTables t = SplitLibrary(Load(files));
  std::ostringstream os;
  os << "{\n  \"themeName\": ";
  JsonTable(os, t.themeName);
  os << ",\n  \"themeName_Eng\": ";
  JsonTable(os, t.themeName_Eng);
  os << ",\n  \"poemName\": ";
  JsonTable(os, t.poemName);
  os << ",\n  \"poemContent\": ";
  JsonTable(os, t.poemContent);
  os << ",\n  \"poems\": [";
  // Shared by both loops, so the comma between poems is also right across a change of theme and
  // after a theme with no poems.
  bool first = true;
  const size_t themes = t.poemName ? t.poemName->size() : 0;
  for (size_t theme = 0; theme < themes; ++theme) {
    const std::vector<PoemTitle> titles = PoemTitles((*t.poemName)[theme]);
    std::vector<std::string> texts;
    if (t.poemContent && theme < t.poemContent->size()) texts = Split((*t.poemContent)[theme], "|");
    for (size_t p = 0; p < titles.size(); ++p) {
      os << (first ? "\n" : ",\n") << "    {\"theme\": " << theme << ", \"poem\": " << p
         << ", \"title\": " << JsonString(titles[p].title)
         << ", \"author\": " << JsonString(titles[p].author) << ", \"text\": ";
      first = false;
      if (p >= texts.size()) {
        // More titles than texts: the game has no text for this poem.
        os << "null, \"preview\": [], \"parts\": [], \"totalPoemPart\": 0}";
        continue;
      }
      const std::u16string text = ToU16(texts[p]);
      // The same cut as the game's set-up: empty and punctuation-only parts are not played.
      std::vector<std::u16string> parts = PlayableParts(CutParts(text));
      // Taken before pop_back, so it equals the length of the printed array: five pieces give a
      // total of 4 and four parts.
      const size_t total = parts.size() - 1;
      parts.pop_back();  // the last piece is never played
      os << JsonString(texts[p]) << ", \"preview\": ";
      JsonArray(os, PreviewLines(text));
      os << ", \"parts\": ";
      JsonArray(os, parts);
      os << ", \"totalPoemPart\": " << total << "}";
    }
  }
  os << (first ? "]\n}\n" : "\n  ]\n}\n");
  return os.str();
}

std::optional<std::vector<ThemeFile>> ReadThemeDir(const std::string& dir, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overloads report failure through ec, so a bad path leads to the message below
  // and not to an exception.
  if (!fs::is_directory(dir, ec)) {
    error = "cannot read the theme directory " + dir + ": " +
            (fs::exists(dir, ec) ? "not a directory" : "no such directory");
    return std::nullopt;
  }
  std::vector<ThemeFile> files;
  for (int a = 0; a < kThemeCount; ++a) {
    const std::string path = (fs::path(dir) / (ThemeResourceName(a) + ".txt")).string();
    // Stops a directory or other special file that bears a theme file's name. A path that does not
    // exist passes this test and fails at the open, where errno supplies the reason.
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) {
      error = "cannot read " + path + ": not a regular file";
      return std::nullopt;
    }
    // Binary mode keeps CR bytes on platforms that translate line ends; the carriage return check
    // depends on them.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Tests the input stream, not bytes: copying an empty file sets failbit on the output stream,
    // yet that is no read error. Such a file is returned with no bytes, and Checker reports it.
    if (in.bad()) {
      error = "cannot read " + path + ": read error";
      return std::nullopt;
    }
    // The full path becomes the name, so it is what FormatProblem prints before the line number.
    files.push_back({path, bytes.str()});
  }
  return files;
}

int RunThemesTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Tested first, so help goes to out with status 0 whatever arguments follow, while usage errors
  // go to err.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    out << kUsage;
    return 0;
  }
  if (args.empty()) {
    err << "poem-tiles-themes: no command given\n" << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  if (command != "check" && command != "dump") {
    err << "poem-tiles-themes: unknown command " << Quoted(command)
        << " (try poem-tiles-themes --help)\n";
    return 2;
  }
  if (args.size() != 2) {
    err << "poem-tiles-themes: " << command << " takes exactly one directory\n" << kUsage;
    return 2;
  }
  std::string error;
  std::optional<std::vector<ThemeFile>> files = ReadThemeDir(args[1], error);
  if (!files) {
    err << "poem-tiles-themes: " << error << "\n";
    return 2;
  }
  // A dump runs no checks: content problems neither show in its output nor change its exit status.
  if (command == "dump") {
    out << DumpJson(*files);
    return 0;
  }
  const std::vector<Problem> problems = CheckLibrary(*files);
  for (const Problem& p : problems) out << FormatProblem(p) << "\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace pt::themes
