// Where the game looks for its assets from the program's folder: the build folder's link,
// an installed tree under any prefix, the configured install folder, in that order.
#include <gtest/gtest.h>

#include <fstream>

#include "app/install_paths.h"
#include "fixtures.h"

namespace pt::app {
namespace {

namespace fs = std::filesystem;

// Builds small folder trees under a scratch root and checks which one is taken for the game's
// assets. Each row names the folders that get a settings.ini, the folders that merely exist, the
// configured install folder and the folder that must be found; the parameterised test creates them
// and asks FindAssetFolder. The program's folder is prefix/bin in every row. Two plain tests
// follow, one on the candidate list and one on the running program's own folder.
struct AssetCase {
  const char* name;
  std::vector<const char*> withSettings;  // folders (under the scratch root) holding settings.ini
  std::vector<const char*> emptyFolders;  // folders that exist without it
  const char* installed;                  // configured install folder, under the root; "" for none
  const char* expected;                   // folder found, under the root
};

void PrintTo(const AssetCase& c, std::ostream* os) { *os << c.name; }

class AssetFolder : public ::testing::TestWithParam<AssetCase> {};

TEST_P(AssetFolder, FindsTheFirstFolderThatHoldsTheSettings) {
  const AssetCase& c = GetParam();
  fixtures::ScratchDir root("pt-install-paths");
  fs::create_directories(root / "prefix/bin");
  for (const char* dir : c.withSettings) {
    fs::create_directories(root / dir);
    std::ofstream(root / dir / "settings.ini") << "version = 0.8\n";
  }
  for (const char* dir : c.emptyFolders) fs::create_directories(root / dir);
  // An empty entry must stay empty, because root / "" would yield the root itself, which counts as
  // a configured folder.
  const std::string installed = *c.installed ? (root / c.installed).string() : "";
  // Paths compare as text here, so the result must hold no ".." step: prefix/bin/../share would
  // not equal prefix/share.
  EXPECT_EQ(FindAssetFolder(root / "prefix/bin", installed), (root / c.expected).lexically_normal());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AssetFolder,
    ::testing::Values(
        AssetCase{"BuildFolder", {"prefix/bin/assets"}, {}, "usr/share/poem-tiles", "prefix/bin/assets"},
        AssetCase{"InstalledUnderAnyPrefix", {"prefix/share/poem-tiles"}, {}, "usr/share/poem-tiles",
                  "prefix/share/poem-tiles"},
        AssetCase{"BesideTheProgramWinsOverInstalled",
                  {"prefix/bin/assets", "prefix/share/poem-tiles", "usr/share/poem-tiles"}, {},
                  "usr/share/poem-tiles", "prefix/bin/assets"},
        AssetCase{"MovedProgramFallsBackToTheInstallFolder", {"usr/share/poem-tiles"}, {},
                  "usr/share/poem-tiles", "usr/share/poem-tiles"},
        AssetCase{"FolderWithoutSettingsIsPassedOver", {"prefix/share/poem-tiles"}, {"prefix/bin/assets"},
                  "usr/share/poem-tiles", "prefix/share/poem-tiles"},
        AssetCase{"NothingFoundNamesTheInstallFolder", {}, {"prefix/bin/assets"}, "usr/share/poem-tiles",
                  "usr/share/poem-tiles"},
        AssetCase{"NothingFoundWithoutInstallFolderNamesTheInstalledTree", {}, {}, "", "prefix/share/poem-tiles"}),
    [](const ::testing::TestParamInfo<AssetCase>& p) { return std::string(p.param.name); });

// The install folder ends in a slash, and fs::path counts "/a/b/" and "/a/b" as different. The
// duplicate is dropped only if both spellings are brought to one form first.
TEST(AssetFolderCandidates, InstallFolderSameAsTheTreeBesideTheProgramIsTriedOnce) {
  const std::vector<fs::path> c = AssetFolderCandidates("/usr/bin", "/usr/share/poem-tiles/");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], fs::path("/usr/bin/assets"));
  EXPECT_EQ(c[1], fs::path("/usr/share/poem-tiles"));
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningTest) {
  const fs::path folder = ExecutableFolder();
  EXPECT_TRUE(folder.is_absolute()) << folder;
  // Relies on the test program being built under the name pt_tests.
  EXPECT_TRUE(fs::exists(folder / "pt_tests")) << folder;
}

}  // namespace
}  // namespace pt::app
