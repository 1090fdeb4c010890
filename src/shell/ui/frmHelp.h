#pragma once
// The help window ("&Contents"): what the program does, where it keeps its
// files, and every command of the menu bar with its shortcut, read from the
// command table so it never falls behind the menus.
#include <QDialog>

namespace brantel {

struct AppState;

class frmHelp : public QDialog {
    Q_OBJECT
public:
    explicit frmHelp(const AppState& state, QWidget* parent = nullptr);

    // The contents as HTML (also what the window shows).
    static QString contentsHtml(const AppState& state);
};

}  // namespace brantel
