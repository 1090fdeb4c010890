/*
 * Runs the Project menu's Open, Save and Save As commands against AppState through ProjectFileRw,
 * each traced by an ETracker. Open and Save As set ProjectFilePath to the chosen path before the
 * read or write, and restore the old path when that call returns false.
 */
#include "shell/ProjectCommands.h"

#include "platform/Messages.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"
#include "shell/ProjectFile.h"

namespace brantel {

bool OpenProjectCommand(AppState& s, const StartupHooks& hooks)
{
    ETracker trk("frmMain", "mnuProjectOpen_Click");
    const MessageAnswer answer = QuestionBox("Save changes to " + s.ProjectFilePath, MessageButtons::YesNoCancel,
                                             MessageAnswer::Yes);
    if (answer == MessageAnswer::Cancel) return false;
    // Opening goes on whatever this write returns.
    if (answer == MessageAnswer::Yes) ProjectFileRw(s, s.ProjectFilePath, false, false);
    std::string path = s.ProjectFilePath;
    bool cancelled = false;
    GetFileName(kFileProjectOpen, cancelled, path);
    if (cancelled) return false;
    const std::string old = s.ProjectFilePath;
    s.ProjectFilePath = path;
    const bool read = ProjectFileRw(s, path, true, false);
    if (!read) s.ProjectFilePath = old;
    // Runs after a failed read too, applying the settings still held in state.
    ActivateNewProjectFile(s, false, hooks);
    return read;
}

bool SaveProjectCommand(AppState& s) { return ProjectFileRw(s, s.ProjectFilePath, false, false); }

bool SaveProjectAsCommand(AppState& s)
{
    ETracker trk("frmMain", "mnuProjectSaveAs_Click");
    std::string path = s.ProjectFilePath;
    bool cancelled = false;
    GetFileName(kFileProjectSaveAs, cancelled, path);
    if (cancelled) return false;
    const std::string old = s.ProjectFilePath;
    s.ProjectFilePath = path;
    if (ProjectFileRw(s, path, false, false)) return true;
    s.ProjectFilePath = old;
    return false;
}

}  // namespace brantel
