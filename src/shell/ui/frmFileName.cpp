/*
 * Shows the program's file name dialogs through a modal QFileDialog and connects the Project
 * menu's file commands to the main window. Configure turns a FileDialogRequest into dialog
 * settings, Show runs the dialog and returns the first chosen path or nothing, and
 * InstallProjectCommands makes one dialog object the program-wide backend before installing the
 * Open, Save As and Save handlers.
 */
#include "shell/ui/frmFileName.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

#include "platform/Paths.h"
#include "shell/Beep.h"
#include "shell/ProjectCommands.h"
#include "shell/ui/frmMain.h"

namespace brantel {

void QtFileNameDialog::Configure(QFileDialog& dlg, const FileDialogRequest& r)
{
    dlg.setWindowTitle(QString::fromStdString(r.Title));
    dlg.setAcceptMode(r.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Missing files are the rules' business (refused, accepted or created).
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontResolveSymlinks, true);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // QtNameFilters gives one string with ";;" between entries; splitting it yields one filter
    // entry per file kind, as setNameFilters expects.
    dlg.setNameFilters(QString::fromStdString(QtNameFilters(r.Filter)).split(";;"));
    dlg.setDefaultSuffix(QString::fromStdString(r.DefaultExt));
    const std::string initial = NormalizePath(r.InitialName);
    // With no initial name the dialog keeps Qt's default folder and selects nothing.
    if (initial.empty()) return;
    const std::string folder = FolderOf(initial);
    const std::string name = FileNameOf(initial);
    if (!folder.empty()) dlg.setDirectory(QString::fromStdString(folder));
    // "*.EXT" only opens the folder; the filter already shows those files.
    if (!name.empty() && name.find('*') == std::string::npos) dlg.selectFile(QString::fromStdString(name));
}

std::optional<std::string> QtFileNameDialog::Show(const FileDialogRequest& request)
{
    QFileDialog dlg(parent_);
    Configure(dlg, request);
    // Cancelling or closing the dialog gives no value, which callers treat as no file chosen.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    // Only the first selected path is returned.
    return files.front().toStdString();
}

void InstallProjectCommands(frmMain& window)
{
    // The static holder keeps the backend alive after this function returns, because
    // SetFileDialogBackend is given only a raw pointer; calling this again replaces the holder and
    // destroys the previous dialog object.
    static std::unique_ptr<QtFileNameDialog> dialog;
    dialog = std::make_unique<QtFileNameDialog>(&window);
    SetFileDialogBackend(dialog.get());
    SetBeepSink([] { QApplication::beep(); });
    frmMain* w = &window;
    window.setCommandHandler("mnuProjectOpen", [w] {
        OpenProjectCommand(w->state(), w->startupHooks());
        // Open always refreshes the status panels, while Save As refreshes them only when it
        // reports success.
        w->SetStatusText();
    });
    window.setCommandHandler("mnuProjectSaveAs", [w] {
        if (SaveProjectAsCommand(w->state())) w->SetStatusText();
    });
    window.setCommandHandler("mnuProjectSave", [w] { SaveProjectCommand(w->state()); });
}

}  // namespace brantel
