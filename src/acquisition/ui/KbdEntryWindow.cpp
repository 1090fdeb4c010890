/*
 * Implements the keyboard data entry child window: a Qt widget around a logic object that owns the
 * test being typed and the sheet model the SheetView shows. Menus and buttons forward to the logic
 * and then call refresh to update the caption, the test line and which commands are enabled. Every
 * close that the program does not start itself is turned into OK, so the window goes only when the
 * logic agrees. The free functions at the end open the window inside the main window and install
 * the main menu commands that reach it.
 */
#include "acquisition/ui/KbdEntryWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "acquisition/ui/SheetView.h"
#include "model/Units.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/MenuTree.h"
#include "platform/Messages.h"
#include "shell/ui/frmMain.h"

namespace brantel {

namespace {

QString Qs(const std::string& s) { return QString::fromStdString(s); }

QString DateText(TestDate d)
{
    int y = 0, m = 0, day = 0;
    YMDFromDate(d, y, m, day);
    // Year padded to four digits, month and day to two, joined with dashes.
    return QString("%1-%2-%3").arg(y, 4, 10, QChar('0')).arg(m, 2, 10, QChar('0')).arg(day, 2, 10, QChar('0'));
}

}  // namespace

KbdEntryWindow::KbdEntryWindow(AppState& state, QWidget* parent) : QWidget(parent), state_(state), logic_(state)
{
    setObjectName(windows::kKbdEntry);
    setWindowTitle(kKbdEntryCaption);
    // The window is deleted when closed, so nothing may keep a pointer to it past closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(6);
    buildMenus(layout);
    buildSheet(layout);
    buildButtons(layout);
    // The wait label is created last and is not in the layout, so setWait can place it over the
    // other widgets.
    buildWaitMessage();

    logic_.Sheet().KeyKeyDown = [this](int& key) {
        if (key == kKeyF1) {
            showHelp(logic_.HelpTopic());
            // Zeroing the key keeps the sheet from also acting on F1.
            key = 0;
        }
    };
    resize(900, 600);
}

void KbdEntryWindow::buildMenus(QVBoxLayout* layout)
{
    auto* bar = new QMenuBar(this);
    // A non-native bar stays inside the child window instead of moving to the platform's global
    // menu.
    bar->setNativeMenuBar(false);
    QMenu* file = bar->addMenu("&File");
    mnuFileNewTest_ = file->addAction("&New Test", this, [this] { newTestCommand(); });
    mnuFileNewTest_->setObjectName("mnuFileNewTest");
    file->addSeparator();
    // Exit runs the same path as the OK button.
    file->addAction("E&xit Data Entry", this, [this] { pressOK(); })->setObjectName("mnuFileExit");
    QMenu* edit = bar->addMenu("&Edit");
    mnuEditSetup_ = edit->addAction("&Edit this Test's Setup && Conditions", this, [this] { editDetails(); });
    mnuEditSetup_->setObjectName("mnuEditSetup");
    mnuEditSetup_->setShortcut(QKeySequence("Ctrl+E"));
    // The shortcut works while focus is anywhere inside this window. Adding the action to the
    // window at the end of this method lets it fire even though the menu bar is not focused.
    mnuEditSetup_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    edit->addAction("&Insert Row", this, [this] { logic_.InsertRow(); })->setObjectName("mnuEditInsertRow");
    edit->addAction("&Delete Row", this, [this] { logic_.DeleteRow(); })->setObjectName("mnuEditDeleteRow");
    QMenu* help = bar->addMenu("&Help");
    help->addAction("&Help on Keyboard Data Entry", this, [this] { showHelp(0); })->setObjectName("mnuHelpHelp");
    addAction(mnuEditSetup_);
    layout->setMenuBar(bar);
}

void KbdEntryWindow::buildSheet(QVBoxLayout* layout)
{
    info_ = new QLabel(this);
    info_->setObjectName("lblTest");
    info_->setTextFormat(Qt::PlainText);
    QFont bold = info_->font();
    bold.setBold(true);
    info_->setFont(bold);
    layout->addWidget(info_);

    view_ = new SheetView(logic_.Sheet(), this);
    view_->setTagColumnVisible(false);
    layout->addWidget(view_, 1);

    auto* hint = new QLabel(
        "Type to replace a cell, F2 to edit it, Esc to undo the typing.  Enter: next value of the reading "
        "(then the next row).  Tab: next column.  Arrows move freely.",
        this);
    hint->setObjectName("lblHint");
    hint->setWordWrap(true);
    QPalette hp = hint->palette();
    hp.setColor(QPalette::WindowText, QColor(80, 80, 80));
    hint->setPalette(hp);
    layout->addWidget(hint);
}

void KbdEntryWindow::buildButtons(QVBoxLayout* layout)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto addButton = [&](const char* name, const char* caption, auto fn) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // Buttons take focus only when clicked and never become the default, so Enter typed in the
        // sheet reaches the sheet, not a button.
        b->setFocusPolicy(Qt::ClickFocus);
        b->setMinimumWidth(96);
        connect(b, &QPushButton::clicked, this, [this, fn] {
            fn();
            // Focus goes back to the sheet after each click unless the action closed or hid the
            // window.
            if (view_ && isVisible()) view_->setFocus();
        });
        buttons->addWidget(b);
        return b;
    };
    addButton("cmdOK", "OK", [this] { pressOK(); });
    addButton("cmdCancel", "Cancel", [this] { pressCancel(); });
    cmdEditDetails_ = addButton("cmdEditDetails", "Edit Details", [this] { editDetails(); });
    addButton("cmdInsertRow", "Insert Row", [this] { logic_.InsertRow(); });
    addButton("cmdDeleteRow", "Delete Row", [this] { logic_.DeleteRow(); });
    addButton("cmdHelp", "Help", [this] { showHelp(logic_.HelpTopic()); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// The red wait message the logic shows during long steps; hidden until then.
void KbdEntryWindow::buildWaitMessage()
{
    wait_ = new QLabel(this);
    wait_->setObjectName("lblWait");
    wait_->setAlignment(Qt::AlignCenter);
    wait_->setStyleSheet("QLabel { background: #C00000; color: white; font-size: 30pt; }");
    wait_->hide();
    logic_.WaitMessage = [this](const std::string& t) { setWait(t); };
}

KbdEntryWindow::~KbdEntryWindow()
{
    // Both handlers capture this; clearing them keeps the logic, which outlives this body, from
    // calling into a window being destroyed.
    logic_.Sheet().KeyKeyDown = nullptr;
    logic_.WaitMessage = nullptr;
    // The view goes before the logic that owns its sheet model.
    delete view_;
    view_ = nullptr;
}

void KbdEntryWindow::refresh()
{
    setWindowTitle(Qs(logic_.Caption()));
    // New Test is both hidden and disabled when the logic does not offer it.
    mnuFileNewTest_->setVisible(logic_.NewTestAvailable());
    mnuFileNewTest_->setEnabled(logic_.NewTestAvailable());
    cmdEditDetails_->setEnabled(logic_.CanEditDetails());
    mnuEditSetup_->setEnabled(logic_.CanEditDetails());
    // With no test loaded the info line keeps its previous text.
    if (const TestPtr& t = logic_.Test()) {
        const TestCondition& c = t->Condition;
        QString text = Qs(t->Name()) + "     " + Qs(TestKindName(c.Kind));
        if (!c.HeadDescription.empty()) text += "     " + Qs(c.HeadDescription);
        text += "     " + Qs(c.IntExhCylinderNo()) + "     " + DateText(c.TheDate) + "  " + Qs(c.TheTime);
        text += "     " + QString(UnitSystemName(state_.UnitSystem).c_str());
        info_->setText(text);
    }
    view_->setFocus();
}

void KbdEntryWindow::setWait(const std::string& text)
{
    if (text.empty()) {
        wait_->hide();
        return;
    }
    wait_->setText(Qs(text));
    // At most 420 pixels wide and 40 narrower than the window, centred: a 300-pixel window gives w
    // 260 at x 20.
    const int w = std::min(width() - 40, 420), h = 56;
    wait_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    wait_->raise();
    wait_->show();
    // repaint paints at once, so the message shows even if the step that follows does not return
    // to the event loop.
    wait_->repaint();
}

void KbdEntryWindow::NewTest()
{
    ETracker trk("KbdEntry", "NewTest");
    try {
        logic_.NewTest();
        refresh();
    } catch (...) {
        // On an exception the error is reported and refresh is skipped, so the window keeps its
        // earlier look.
        ErrorTrace().Report(trk);
    }
}

void KbdEntryWindow::EditOldTest(const TestPtr& test, int testNo)
{
    ETracker trk("KbdEntry", "EditOldTest");
    try {
        logic_.EditOldTest(test, testNo);
        refresh();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

void KbdEntryWindow::ExitEdit() { pressOK(); }

void KbdEntryWindow::pressOK()
{
    // The window closes only when the logic accepts the entry; otherwise it stays for correction.
    if (logic_.OK()) closeByProgram();
}

void KbdEntryWindow::pressCancel()
{
    if (logic_.Cancel()) closeByProgram();
}

void KbdEntryWindow::newTestCommand()
{
    logic_.NewTestCommand();
    refresh();
}

void KbdEntryWindow::editDetails()
{
    // The beep only signals that details cannot be edited; the logic call and refresh still run.
    if (!logic_.CanEditDetails()) Beep();
    logic_.EditDetails();
    refresh();
}

void KbdEntryWindow::showHelp(int topic)
{
    if (auto& h = EntryWindowHooks().ShowHelp) h(topic);
    else InformationBox(kKbdEntryHelpText, kKbdEntryCaption);
}

void KbdEntryWindow::closeByProgram()
{
    // Setting the flag first makes closeEvent accept this close without pressing OK a second time.
    closingByProgram_ = true;
    // Inside the main window the MDI frame is closed so the frame goes too; otherwise the widget
    // closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
    else close();
}

void KbdEntryWindow::closeEvent(QCloseEvent* event)
{
    // A program close, or a logic with nothing open, is accepted at once.
    if (closingByProgram_ || !logic_.Open()) {
        event->accept();
        return;
    }
    // Any other way of closing presses OK instead; the window goes only when
    // OK lets it.
    if (logic_.OK()) {
        closingByProgram_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// ---------------------------------------------------------------------------
// The main window's commands

KbdEntryWindow* FindKbdEntryWindow(frmMain& main)
{
    // Null when no such window is open or it is not a KbdEntryWindow.
    return qobject_cast<KbdEntryWindow*>(main.FindChildWindow(windows::kKbdEntry));
}

namespace {

KbdEntryWindow* showInMain(frmMain& main, KbdEntryWindow* w)
{
    main.ShowChildWindow(w);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        // The MDI frame is deleted along with the entry window instead of lingering empty.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->showMaximized();
    }
    w->sheetView()->setFocus();
    main.AdjustMenus();
    return w;
}

}  // namespace

KbdEntryWindow* OpenNewKbdTest(frmMain& main)
{
    auto* w = new KbdEntryWindow(main.state());
    w->NewTest();
    showInMain(main, w);
    // The details of the new test, as if "Edit Details" were pressed.
    if (w->logic().CanEditDetails()) QTimer::singleShot(0, w, [w] { w->editDetails(); });
    return w;
}

KbdEntryWindow* OpenKbdEditTest(frmMain& main, const TestPtr& test, int testNo)
{
    auto* w = new KbdEntryWindow(main.state());
    w->EditOldTest(test, testNo);
    return showInMain(main, w);
}

void InstallKbdEntryCommands(frmMain& main)
{
    frmMain* m = &main;
    // Only one entry window is allowed: an open keyboard entry window is preferred, then a
    // port-map entry window.
    auto openEntry = [m]() -> QWidget* {
        if (QWidget* w = m->FindChildWindow(windows::kKbdEntry)) return w;
        return m->FindChildWindow(windows::kKbdMap);
    };
    main.setCommandHandler("mnuTestNewKeyboard", [m, openEntry] {
        if (QWidget* w = openEntry()) {
            m->ShowChildWindow(w);
        } else if (m->state().CurrentCondition.Kind == TestKind::PortMap) {
            // Port maps have their own entry window, so this command only beeps for them.
            Beep();  // port maps are typed in their own window
        } else if (!KeyboardEntryKind(m->state().CurrentCondition.Kind)) {
            WarningBox(kNoActiveSetupMessage);
        } else {
            OpenNewKbdTest(*m);
        }
        m->AdjustMenus();
    });
    main.setCommandHandler("mnuTestEditKeyboard", [m, openEntry] {
        if (QWidget* w = openEntry()) {
            m->ShowChildWindow(w);
        } else {
            // The test to edit is the one highlighted in the active window; with none, the command
            // does nothing.
            const HighlightedTest h = HighlightedTestForEntry(m->state(), m->ActiveFormName().toStdString());
            if (h.Test) {
                if (h.Test->Condition.Kind == TestKind::PortMap) Beep();
                else OpenKbdEditTest(*m, h.Test, h.Row);
            }
        }
        m->AdjustMenus();
    });
    main.setCommandHandler("mnuTestSetups", [m] {
        // When a keyboard entry window is active, this command edits that test's details instead
        // of the setup catalogue.
        if (auto* w = qobject_cast<KbdEntryWindow*>(m->ActiveChildWindow())) {
            w->editDetails();
            return;
        }
        if (auto& h = EntryWindowHooks().EditTestSetup) {
            h();
            // The status text is refreshed because the active setup may have changed.
            m->SetStatusText();
        } else {
            Beep();
        }
    });
}

}  // namespace brantel
