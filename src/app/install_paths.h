#pragma once
// Where the game finds its files, wherever it was built or installed. Paths are taken from
// the program's own folder, so an installed tree can live under any prefix (a package, a
// copy under /opt, a throwaway root) and a build folder finds the source's assets through
// the link CMake puts beside the program.
#include <filesystem>
#include <string>
#include <vector>

namespace pt::app {

// The folder of the running program (/proc/self/exe); the working folder when that
// cannot be read.
std::filesystem::path ExecutableFolder();

// The asset folders tried for a program in exeFolder, in order:
//   exeFolder/assets                the build folder
//   exeFolder/../share/poem-tiles   an installed tree, whatever its prefix
//   installedDir                    the folder the build was configured to install to
// (installedDir is left out when empty or the same as one before it).
std::vector<std::filesystem::path> AssetFolderCandidates(const std::filesystem::path& exeFolder,
                                                         const std::string& installedDir);

// The first candidate that holds settings.ini; when none does, the last one (so that the
// error a player sees names where the files were expected).
std::filesystem::path FindAssetFolder(const std::filesystem::path& exeFolder, const std::string& installedDir);

}  // namespace pt::app
