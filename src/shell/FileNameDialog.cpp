/*
 * Turns a numbered file kind into a dialog request, shows it through the installed
 * FileDialogBackend, and checks each chosen path until one is accepted or the user cancels.
 * FileKindRules holds one FileKindRule per kind; GetFileName looks the kind up and hands the rule
 * to chooseFile, while GetKD2FileName builds its rule per call from the caller's title. chooseFile
 * loops: it adds the default extension, refuses unusable paths through UnusableFileMessage, then
 * runs OnExisting or OnMissing depending on whether the path exists. With no backend installed,
 * the NoDialog fallback cancels every choice. QtNameFilters rewrites the same filter strings for
 * Qt's dialogs.
 */
#include "shell/FileNameDialog.h"

#include "model/Error.h"
#include "platform/Messages.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>
#include <unistd.h>

namespace brantel {

namespace {

// Strips only spaces and tabs; a string made only of them gives "".
std::string trimBlanks(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The last path component after either separator, so extension and dot checks ignore dots in
// folder names.
std::string fileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A nullptr passed for existing or missing leaves that std::function empty, which chooseFile
// treats as accepting the file.
FileKindRule rule(std::string title, std::string filter, std::string ext, bool save, bool writes,
                  std::function<FileDecision(const std::string&)> existing,
                  std::function<FileDecision(const std::string&)> missing)
{
    FileKindRule r;
    r.Title = std::move(title);
    r.Filter = std::move(filter);
    r.DefaultExt = std::move(ext);
    r.SaveDialog = save;
    r.Writes = writes;
    r.OnExisting = std::move(existing);
    r.OnMissing = std::move(missing);
    return r;
}

// Filters are "description|patterns" pairs separated by "|", as QtNameFilters expects.
const char* kProjectFilter = "Project Files (*.prj)|*.prj";
const char* kDatabaseFilter = "DU DIR Database File (*.MDB)|*.MDB";

// Built on each call because the title comes from the caller; this rule is not stored in
// FileKindRules.
FileKindRule kd2Rule(const std::string& title)
{
    return rule(title, "Corvex ver. 2 files (*.kd)|*.KD", "KD", false, true, AskOverwrite, AcceptFile);
}

// Null until SetFileDialogBackend installs one; current() then falls back to NoDialog.
FileDialogBackend*& backend()
{
    static FileDialogBackend* b = nullptr;
    return b;
}

bool chooseFile(const FileKindRule& r, bool& cancelled, std::string& path, FileDialogBackend& dialog)
{
    // Kept untouched because InitialName is trimmed and may gain a pattern, while a cancel must
    // give back the caller's exact text.
    const std::string callerPath = path;
    FileDialogRequest req;
    req.Save = r.SaveDialog;
    req.Title = r.Title;
    req.Filter = r.Filter;
    req.DefaultExt = r.DefaultExt;
    req.InitialName = trimBlanks(path);
    if (!req.InitialName.empty() && (req.InitialName.back() == '\\' || req.InitialName.back() == '/'))
        req.InitialName += "*." + r.DefaultExt;
    for (;;) {
        std::optional<std::string> chosen = dialog.Show(req);
        // An empty answer counts as a cancel, the same as nullopt.
        if (!chosen || chosen->empty()) {
            path = callerPath;
            cancelled = true;
            return false;
        }
        std::string p = *chosen;
        // The dialog adds the default extension to a name without one.
        if (fileNameOf(p).find('.') == std::string::npos && !r.DefaultExt.empty()) p += "." + r.DefaultExt;
        // After a refusal or ShowAgain, the dialog reopens on the name just chosen.
        req.InitialName = p;
        std::string refusal = UnusableFileMessage(p, r.Writes);
        if (!refusal.empty()) {
            Beep();
            WarningBox(refusal);
            continue;
        }
        // Existence is tested only after the usability check has passed, and it picks which of the
        // two rules runs.
        struct stat st {};
        const bool exists = ::stat(p.c_str(), &st) == 0;
        const auto& check = exists ? r.OnExisting : r.OnMissing;
        // An empty check accepts; a ShowAgain decision loops back to the dialog.
        if (check && check(p) != FileDecision::Accept) continue;
        path = p;
        cancelled = false;
        return true;
    }
}

}  // namespace

FileDecision AcceptFile(const std::string&) { return FileDecision::Accept; }

FileDecision AskOverwrite(const std::string&)
{
    // The question preselects No, so confirming without choosing keeps the dialog open.
    Beep();
    return QuestionBox("Over-write existing file?", MessageButtons::YesNo, MessageAnswer::No) == MessageAnswer::Yes
               ? FileDecision::Accept
               : FileDecision::ShowAgain;
}

FileDecision RefuseMissing(const std::string&)
{
    Beep();
    WarningBox("Can not read a file that does not exist");
    return FileDecision::ShowAgain;
}

// Built once on first use and returned by non-const reference, so entries changed by a caller are
// what later GetFileName calls read.
std::map<int, FileKindRule>& FileKindRules()
{
    static std::map<int, FileKindRule> rules = {
        {kFileReport,
         rule("Designate a file for the report", "Text Files (*.txt)|*.txt|PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*",
              "TXT", true, true, AskOverwrite, AcceptFile)},
        {kFileProjectSaveAs, rule("Save Project File As", kProjectFilter, "PRJ", true, true, AskOverwrite, AcceptFile)},
        // An opened project becomes the file written at exit, so it must be
        // writable too.
        {kFileProjectOpen,
         rule("Select a Project File", kProjectFilter, "PRJ", false, true, AcceptFile, RefuseMissing)},
        {kFileImportTestsSource,
         rule("Select Source File for Import", kDatabaseFilter, "MDB", false, false, AcceptFile, RefuseMissing)},
        {kFileExportTestsDestination,
         rule("Select Destination File for Export", kDatabaseFilter, "MDB", true, true, nullptr, nullptr)},
        {kFileImportSetupsSource,
         rule("Select Source File for Setup Import", kDatabaseFilter, "MDB", false, false, AcceptFile, RefuseMissing)},
        {kFileExportSetupsDestination,
         rule("Select Destination File for Setup Export", kDatabaseFilter, "MDB", true, true, nullptr, nullptr)},
        {kFileNewMainDatabase,
         rule("Select a File for Database", kDatabaseFilter, "MDB", false, true, nullptr, nullptr)},
        {kFileGraphImage, rule("Designate a file for the graph image", "bmp Files (*.bmp)|*.bmp|All Files (*.*)|*.*",
                               "BMP", true, true, AskOverwrite, AcceptFile)},
        {kFileVersion3Exchange, rule("Provide a file name for the data", "Corvex ver. 3 files (*.kd3)|*.KD3", "KD3",
                                     true, true, AcceptFile, AcceptFile)},
    };
    return rules;
}

// The request is recorded before answering, so tests can also inspect the calls that ended in a
// cancel.
std::optional<std::string> ScriptedFileDialog::Show(const FileDialogRequest& request)
{
    Requests.push_back(request);
    if (Answers.empty()) return std::nullopt;
    auto a = Answers.front();
    Answers.pop_front();
    return a;
}

// Returns the previous backend so a caller can restore it afterwards.
FileDialogBackend* SetFileDialogBackend(FileDialogBackend* b)
{
    FileDialogBackend* prev = backend();
    backend() = b;
    return prev;
}

FileDialogBackend* CurrentFileDialogBackend() { return backend(); }

namespace {
// With no dialog installed (a headless run) every choice is cancelled.
class NoDialog : public FileDialogBackend {
public:
    std::optional<std::string> Show(const FileDialogRequest&) override { return std::nullopt; }
};
// The fallback is a function-local static, so it exists even before any backend is set.
FileDialogBackend& current()
{
    static NoDialog none;
    return backend() ? *backend() : none;
}
}  // namespace

bool GetFileName(int fileKind, bool& cancelled, std::string& path)
{
    return GetFileName(fileKind, cancelled, path, current());
}

bool GetFileName(int fileKind, bool& cancelled, std::string& path, FileDialogBackend& dialog)
{
    // The frame is opened before the lookup, so an Error 5 for an unknown kind that propagates
    // carries this routine's line in the trace.
    ETracker trk("frmFileName", "GetFileName");
    auto it = FileKindRules().find(fileKind);
    if (it == FileKindRules().end()) throw Error(5, "Invalid procedure call or argument");
    return chooseFile(it->second, cancelled, path, dialog);
}

bool GetKD2FileName(const std::string& title, bool& cancelled, std::string& path)
{
    return GetKD2FileName(title, cancelled, path, current());
}

bool GetKD2FileName(const std::string& title, bool& cancelled, std::string& path, FileDialogBackend& dialog)
{
    ETracker trk("frmFileName", "GetKD2FileName");
    return chooseFile(kd2Rule(title), cancelled, path, dialog);
}

// Examples: "a.b.txt" holds two dots and ".prj" starts with one, so both are refused; a path that
// does not exist passes, because the stat checks run only on success.
std::string UnusableFileMessage(const std::string& path, bool writes)
{
    const std::string name = fileNameOf(path);
    bool refuse = std::count(name.begin(), name.end(), '.') >= 2 || name.empty() || name.front() == '.';
    struct stat st {};
    if (!refuse && ::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) refuse = true;  // a folder, a device, ...
        else if (writes && ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) refuse = true;
    }
    return refuse ? "Not able to use: " + path : std::string();
}

// Splits the filter on "|" and handles its parts in pairs; a trailing unpaired part is ignored by
// the i + 1 < size test.
std::string QtNameFilters(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = parts[i];
        size_t paren = description.find(" (");
        // "Text Files (*.txt)" becomes "Text Files"; the brackets are rebuilt from the patterns
        // below.
        if (paren != std::string::npos) description.erase(paren);
        std::vector<std::string> patterns;
        auto addPattern = [&](const std::string& v) {
            if (std::find(patterns.begin(), patterns.end(), v) == patterns.end()) patterns.push_back(v);
        };
        const std::string& list = parts[i + 1];
        size_t p = 0;
        // Using <= lets a final empty piece be read, and p jumps to size + 1 once no ";" remains,
        // which ends the loop.
        while (p <= list.size()) {
            size_t semi = list.find(';', p);
            std::string pat = list.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            p = semi == std::string::npos ? list.size() + 1 : semi + 1;
            if (pat.empty()) continue;
            // "*.*" and "*" both become Qt's match-all "*", added once.
            if (pat == "*.*" || pat == "*") {
                addPattern("*");
                continue;
            }
            // Names on this platform are case-sensitive; stored names use either case.
            std::string lower = pat, upper = pat;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return char(std::toupper(c)); });
            // addPattern drops duplicates: "*.MDB" yields "*.mdb" and "*.MDB", while a pattern
            // without letters is added only once.
            addPattern(lower);
            addPattern(upper);
        }
        std::string joined;
        for (const std::string& v : patterns) joined += (joined.empty() ? "" : " ") + v;
        // Qt separates filter entries with ";;", e.g. "Text Files (*.txt *.TXT);;All Files (*)".
        if (!out.empty()) out += ";;";
        out += description + " (" + joined + ")";
    }
    return out;
}

}  // namespace brantel
