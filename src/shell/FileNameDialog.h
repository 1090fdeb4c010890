#pragma once
// Choosing a file: the one routine (frmFileName.GetFileName) through which
// every file the program asks for is chosen, by file kind. The kind fixes the
// dialog's title, filter, default extension, open or save mode and what
// happens with an existing or a missing file.
//
// The browsing itself is done by a FileDialogBackend: the desktop program
// installs one over Qt's file dialogs (shell/ui/frmFileName.h); tests install
// a ScriptedFileDialog that returns prepared answers, so the rules run
// without a window. The rules:
//   - the initial name is the caller's path without surrounding blanks; a
//     path ending with a folder separator gets "*." + the default extension;
//   - cancel restores the caller's path exactly and sets the cancelled flag;
//   - a chosen name without an extension gets the default extension;
//   - a file name holding two or more "." characters, or a file that cannot
//     be used (a folder, not a regular file, a hidden dot-name, or not
//     writable when the kind writes), is refused with a beep and "Not able
//     to use: " + path, and the dialog is shown again;
//   - then the kind's existing-file or missing-file rule accepts the file or
//     shows the dialog again.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brantel {

// File kinds (the callers' numbers).
inline constexpr int kFileReport = 1;
inline constexpr int kFileProjectSaveAs = 4;
inline constexpr int kFileProjectOpen = 5;
inline constexpr int kFileImportTestsSource = 11;
inline constexpr int kFileExportTestsDestination = 12;
inline constexpr int kFileImportSetupsSource = 13;
inline constexpr int kFileExportSetupsDestination = 14;
inline constexpr int kFileNewMainDatabase = 15;
inline constexpr int kFileGraphImage = 16;
inline constexpr int kFileVersion3Exchange = -1;

// What a rule decides about a chosen file.
enum class FileDecision { Accept, ShowAgain };

struct FileKindRule {
    std::string Title;
    std::string Filter;      // "Description (*.ext)|*.ext|..." pairs
    std::string DefaultExt;  // without the dot
    bool SaveDialog = false;
    bool Writes = false;                                              // the program writes the chosen file
    std::function<FileDecision(const std::string& path)> OnExisting;  // empty: accepted
    std::function<FileDecision(const std::string& path)> OnMissing;   // empty: accepted
};

// Ready-made rules.
FileDecision AcceptFile(const std::string& path);
FileDecision AskOverwrite(const std::string& path);   // beep, "Over-write existing file?" Yes/No, No preselected
FileDecision RefuseMissing(const std::string& path);  // beep, "Can not read a file that does not exist"

// The rules of every kind. Kinds 11 to 15 (database files) start with their
// titles, dialogs and the source kinds' missing-file refusal; the database
// transfer area sets their existing- and missing-file checks.
std::map<int, FileKindRule>& FileKindRules();

// What the dialog is asked to show.
struct FileDialogRequest {
    bool Save = false;
    std::string Title;
    std::string Filter;
    std::string DefaultExt;
    std::string InitialName;  // as the rules made it (may end with "*.EXT")
};

class FileDialogBackend {
public:
    virtual ~FileDialogBackend() = default;
    // The chosen path, or nullopt when the user cancelled.
    virtual std::optional<std::string> Show(const FileDialogRequest& request) = 0;
};

// Returns prepared answers in order (nullopt = cancel); cancels once they run
// out. Keeps every request for the test to look at.
class ScriptedFileDialog : public FileDialogBackend {
public:
    std::optional<std::string> Show(const FileDialogRequest& request) override;
    std::deque<std::optional<std::string>> Answers;
    std::vector<FileDialogRequest> Requests;
};

// The process-wide backend (none until the desktop program installs one:
// every choice is then cancelled). Returns the previous one.
FileDialogBackend* SetFileDialogBackend(FileDialogBackend* backend);
FileDialogBackend* CurrentFileDialogBackend();

// Chooses a file of the given kind. On acceptance path holds the chosen file
// and cancelled is false; on cancel path keeps the caller's value and
// cancelled is true. Returns !cancelled. An unknown kind throws
// brantel::Error 5 ("Invalid procedure call or argument").
bool GetFileName(int fileKind, bool& cancelled, std::string& path);
bool GetFileName(int fileKind, bool& cancelled, std::string& path, FileDialogBackend& dialog);

// Chooses a version 2 exchange file with the caller's title.
bool GetKD2FileName(const std::string& title, bool& cancelled, std::string& path);
bool GetKD2FileName(const std::string& title, bool& cancelled, std::string& path, FileDialogBackend& dialog);

// The checks of a chosen path, for callers and tests: the refusal message
// ("Not able to use: " + path) or "" when the path can be used.
std::string UnusableFileMessage(const std::string& path, bool writes);

// The dialog's filter in the form Qt's file dialogs take: "Text Files
// (*.txt *.TXT);;All Files (*)". Patterns match either case.
std::string QtNameFilters(const std::string& filter);

}  // namespace brantel
