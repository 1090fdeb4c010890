#pragma once
// The file name dialog over Qt's file dialogs, and the Project menu's Open
// and Save As commands in the main window.
//
// The rules of every file kind live in shell/FileNameDialog.h; this is only
// the browsing: a modal QFileDialog set up from the kind's title, filter,
// default extension and open or save mode. Overwrite questions are the
// rules' own, so the dialog does not ask; links are not followed.
#include <QPointer>
#include <QWidget>

#include "shell/FileNameDialog.h"

class QFileDialog;

namespace brantel {

class frmMain;

class QtFileNameDialog : public FileDialogBackend {
public:
    explicit QtFileNameDialog(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> Show(const FileDialogRequest& request) override;
    // Sets a dialog up for a request without showing it.
    static void Configure(QFileDialog& dialog, const FileDialogRequest& request);

private:
    QPointer<QWidget> parent_;
};

// Installs the Qt dialog as the program's file dialog (parented to the main
// window), the beep, and the "&Open Project" and "Save Project &As" commands.
void InstallProjectCommands(frmMain& window);

}  // namespace brantel
