#pragma once
// Where the program's folders are on Linux.
//
//   DataRoot   --data-root DIR, else $BRANTEL_HOME, else $XDG_DATA_HOME/Brantel/,
//              else ~/.local/share/Brantel/. Holds the data folders ("PRJ/",
//              "DOS KD/", "Win KD/", "Reports/", "Graph Captures/") and the
//              databases ("BN Tests.mdb", "FlowBenchCal.mdb").
//   ConfigDir  $XDG_CONFIG_HOME/Brantel/, else ~/.config/Brantel/; but when the
//              data root was given explicitly (option or BRANTEL_HOME) it is
//              DataRoot + "config/", so a test or demo root is self-contained.
//              Holds "registry.ini" and "Corvex.cal".
//   AppDir     the folder of the running program (read-only).
//
// Every folder path ends with "/". Paths that come from stored files may use
// "\" as separator; NormalizePath turns them into "/" paths.
#include <optional>
#include <string>

namespace brantel {

struct ProgramPaths {
    std::string AppDir;
    std::string DataRoot;
    std::string ConfigDir;
    bool DataRootGiven = false;  // by option or BRANTEL_HOME
};

// Resolves the three folders from the option (when given and not empty) and
// the environment. Does not touch the disk.
ProgramPaths ResolveProgramPaths(const std::optional<std::string>& dataRootOption = std::nullopt);

// Folder of the running executable, ending with "/" ("./" when unknown).
std::string ExecutableDir();

// The data folders of the layout, relative to DataRoot.
inline constexpr const char* kDataFolders[] = {"PRJ/", "DOS KD/", "Win KD/", "Reports/", "Graph Captures/"};

// Creates DataRoot with its data folders and ConfigDir when missing, as an
// installation would. Returns an empty text on success, else what failed.
std::string CreateProgramFolders(const ProgramPaths& paths);

// "\" becomes "/" (stored paths from the other platform); runs of separators
// are kept as they are otherwise.
std::string NormalizePath(const std::string& path);
// Ensures a trailing "/" (after normalising); "" stays "".
std::string WithTrailingSlash(const std::string& folder);
// folder + name with exactly one "/" between them.
std::string JoinPath(const std::string& folder, const std::string& name);
// The file name without folder ("/" or "\") and without the extension after
// the last "." (a leading "." is kept): "PRJ\\BN000001.PRJ" -> "BN000001".
std::string FileTitle(const std::string& path);
// The file name without its folder.
std::string FileNameOf(const std::string& path);
// The folder part including its final separator ("" when none).
std::string FolderOf(const std::string& path);

// Case-insensitive comparison of two paths after normalising (the stored
// paths came from a file system that ignored case).
bool SamePathIgnoringCase(const std::string& a, const std::string& b);

}  // namespace brantel
