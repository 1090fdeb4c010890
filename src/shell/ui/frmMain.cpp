/*
 * Builds the program's MDI main window from the command table: menus, toolbar and status bar, with
 * every command run through a name-keyed handler map that other areas fill via setCommandHandler.
 * Whether an entry is enabled combines the table's defaults, whether a handler exists, and the
 * situational maps that AdjustMenus fills from the shared rules; applyEnabled recomputes all of it
 * after each change. Child forms go through AddChildWindow so their close events reach eventFilter
 * and the menus follow them. MDIForm_Load runs startup and then installs the commands;
 * MDIForm_Unload runs shutdown at most once, from closeEvent or aboutToQuit.
 */
#include "shell/ui/frmMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVariant>

#include "model/Units.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "shell/FileNameDialog.h"
#include "shell/ErrorTrace.h"
#include "shell/MenuTree.h"
#include "shell/ui/PrintableWindow.h"
#include "shell/ui/ToolbarIcons.h"
#include "shell/ui/frmHelp.h"
#include "shell/ui/frmSplash.h"

namespace brantel {

namespace {

// Set by the constructor and cleared by the destructor, so instance() returns null before
// construction and after destruction.
frmMain* theMainWindow = nullptr;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Qt shows tooltips as they stand, while the command table keeps the doubled
// ampersand of a caption ("Pick && Edit Test Setup"): show one.
QString tooltipText(const std::string& s) { return qs(s).replace("&&", "&"); }

// Normalising the signature lets callers write it with any spacing; a null object counts as
// lacking the method, so invokeMethod is only ever called on forms that declare it.
bool hasInvokable(QObject* o, const char* signature)
{
    return o && o->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
}

// The window settings of the project file: toolbar and status bar checks,
// the measuring window's toolbar and the report menu captions. (A template
// so it follows the settings as the state carries them.)
template <class State>
void applyProjectWindowSettings(frmMain& w, State& s)
{
    // The requires-expression compiles the body only for a state that has Prj.Tbar; for any other
    // state type the function does nothing.
    if constexpr (requires { s.Prj.Tbar; }) {
        w.setToolbarChecked(s.Prj.Tbar);
        w.setStatusBarChecked(s.Prj.SBar);
        w.setMeasureToolbarSetting(s.Prj.MTbar);
        // The six report kinds times ten definitions are copied title by title into a plain array
        // for UpdateCustomReportMenu.
        std::array<std::array<std::string, 10>, 6> titles;
        for (int k = 0; k < 6; ++k)
            for (int d = 0; d < 10; ++d) titles[k][d] = s.Prj.RepDefs[k][d].Tit;
        w.UpdateCustomReportMenu(titles);
    }
}

}  // namespace

frmMain::frmMain(AppState& state, QWidget* parent) : QMainWindow(parent), state_(state)
{
    // Set first so that instance() already returns this window while the rest of the constructor
    // runs.
    theMainWindow = this;
    setObjectName("frmMain");
    setWindowTitle("Brantel");
    setWindowIcon(applicationIcon());

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("mdiArea");
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);

    // Order matters: installBuiltInCommands calls setCommandHandler, whose applyEnabled walks
    // actions_ and buttons_, so the menus and toolbar must already exist.
    buildMenus();
    buildToolbar();
    buildStatusBar();
    installBuiltInCommands();

    // A program ended without closing its window (the session ends, a
    // signal) still keeps its placement, project path and project file.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { MDIForm_Unload(); });

    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
        AdjustMenus();
        AdjustToolbars();
    });
    // An initial pass with no child windows open, so entries that need a window start disabled.
    AdjustMenus();
}

frmMain::~frmMain()
{
    // The child windows go with the base class, after this window's own
    // members: they must not call back into it on the way.
    disconnect(mdi_, nullptr, this, nullptr);
    // The event filters are removed so close events from children being torn down never reach
    // eventFilter.
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        sub->removeEventFilter(this);
        if (sub->widget()) sub->widget()->removeEventFilter(this);
    }
    if (theMainWindow == this) theMainWindow = nullptr;
}

frmMain* frmMain::instance() { return theMainWindow; }

// ---------------------------------------------------------------------------
// Building the window from the command table

void frmMain::buildMenus()
{
    for (const MenuItemDef& def : menuTree()) {
        const QString name = qs(def.name);
        // at() throws for an unknown parent, so the command table must list each submenu before
        // any item inside it.
        QMenu* parentMenu = def.parent.empty() ? nullptr : menus_.at(qs(def.parent));
        // A separator is added only inside a menu; top-level entries ignore the flag.
        if (def.separatorBefore && parentMenu) parentMenu->addSeparator();
        if (isSubmenu(def.name)) {
            QMenu* m = parentMenu ? parentMenu->addMenu(qs(def.caption)) : menuBar()->addMenu(qs(def.caption));
            m->setObjectName(name);
            m->menuAction()->setObjectName(name);
            menus_[name] = m;
            actions_[name] = m->menuAction();
            continue;
        }
        QAction* a = parentMenu->addAction(qs(def.caption));
        a->setObjectName(name);
        if (!def.shortcut.empty()) a->setShortcut(QKeySequence(qs(def.shortcut), QKeySequence::PortableText));
        a->setCheckable(def.checkable);
        // Checkable items start checked; the project settings can uncheck them later through
        // setToolbarChecked and setStatusBarChecked.
        if (def.checkable) a->setChecked(true);
        // Only the name is captured, and runCommand looks the handler up at click time, so
        // handlers installed after the menus are built still run.
        connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        actions_[name] = a;
    }

    // The open child windows are listed at the end of the window menu.
    QMenu* windowMenu = menus_.at("mnuWindow");
    // This separator marks where rebuildWindowList starts removing and adding the window entries.
    windowListSeparator_ = windowMenu->addSeparator();
    connect(windowMenu, &QMenu::aboutToShow, this, &frmMain::rebuildWindowList);
}

void frmMain::buildToolbar()
{
    toolbar_ = addToolBar("Toolbar");
    toolbar_->setObjectName("Toolbar");
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(24, 24));
    for (const ToolbarButtonDef& def : toolbarButtons()) {
        if (def.separatorBefore) toolbar_->addSeparator();
        // A button is keyed by def.key but runs def.command, so a button and a menu item can share
        // one handler.
        QAction* b = toolbar_->addAction(toolbarPicture(def.picture), tooltipText(def.tooltip));
        const QString key = qs(def.key);
        b->setObjectName("tb" + key);
        b->setToolTip(tooltipText(def.tooltip));
        const QString command = qs(def.command);
        connect(b, &QAction::triggered, this, [this, command] { runCommand(command); });
        buttons_[key] = b;
    }
}

void frmMain::buildStatusBar()
{
    panelProject_ = new QLabel(this);
    panelProject_->setObjectName("sbrPanel1");
    panelSetup_ = new QLabel(this);
    panelSetup_->setObjectName("sbrPanel2");
    for (QLabel* l : {panelProject_, panelSetup_}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // A stretch factor of 1 each makes the two panels share the status bar's width equally.
    statusBar()->addWidget(panelProject_, 1);
    statusBar()->addWidget(panelSetup_, 1);
    // Empty texts still go through statusProjectText and statusSetupText, so the panels show
    // whatever those give for empty input.
    setStatusTexts("", "", "");
}

void frmMain::installBuiltInCommands()
{
    setCommandHandler("mnuFileExitNoPrj", [this] {
        // The flag is set before close(), so it is already in place when closeEvent runs the
        // shutdown.
        state_.SkipProjectWrite = true;
        close();
    });
    setCommandHandler("mnuFileExit", [this] { close(); });
    // The action has already flipped its check; the project file keeps it.
    setCommandHandler("mnuWindowToolbar", [this] {
        state_.Prj.Tbar = toolbarChecked();
        AdjustToolbars();
    });
    setCommandHandler("mnuWindowStatus", [this] {
        state_.Prj.SBar = statusBarChecked();
        statusBar()->setVisible(statusBarChecked());
    });
    setCommandHandler("mnuWindowTileHorizontal", [this] { tileWindows(true); });
    setCommandHandler("mnuWindowTileVertical", [this] { tileWindows(false); });
    setCommandHandler("mnuWindowCascade", [this] { mdi_->cascadeSubWindows(); });
    setCommandHandler("mnuHelpAbout", [this] { showAbout(); });
    setCommandHandler("mnuHelpContents", [this] {
        // Modeless: the help stays open beside the window it explains.
        auto* help = new frmHelp(state_, this);
        // Each click creates a new dialog; deleting on close keeps closed ones from piling up as
        // children of this window.
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->show();
    });
    setCommandHandler("CloseActiveWindow", [this] { closeActiveWindow(); });
    setCommandHandler("mnuFilePrint", [this] { printActiveWindow(); });
    setCommandHandler("mnuFileCloseAll", [this] {
        // The question defaults to No, so pressing Enter keeps the lists.
        if (QuestionBox("Remove all tests from lists?", MessageButtons::YesNo, MessageAnswer::No) == MessageAnswer::Yes)
            CloseAllTests();
    });
}

// ---------------------------------------------------------------------------
// Commands

void frmMain::setCommandHandler(const QString& name, std::function<void()> handler)
{
    // An empty function removes the handler; in both cases enabled states are recomputed, so a
    // command greys out as soon as its handler is removed.
    if (handler) handlers_[name] = std::move(handler);
    else handlers_.erase(name);
    applyEnabled();
}

bool frmMain::hasCommandHandler(const QString& name) const { return handlers_.count(name) != 0; }

bool frmMain::runCommand(const QString& name)
{
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return false;
    // A copy: the handler may replace itself (or close the window) while it runs.
    const std::function<void()> handler = it->second;
    // RunReported runs the handler under the procedure name "<command>_Click", e.g.
    // "mnuFileExit_Click".
    RunReported("frmMain", name.toStdString() + "_Click", handler);
    return true;
}

QAction* frmMain::menuAction(const QString& name) const
{
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* frmMain::menu(const QString& name) const
{
    auto it = menus_.find(name);
    return it == menus_.end() ? nullptr : it->second;
}

QAction* frmMain::toolbarAction(const QString& key) const
{
    auto it = buttons_.find(key);
    return it == buttons_.end() ? nullptr : it->second;
}

void frmMain::applyEnabled()
{
    for (auto& [name, action] : actions_) {
        const MenuItemDef* def = findMenuItem(name.toStdString());
        // A menu entry is available when it is a submenu, enabled by default in the table, or has
        // a handler; the situational map can only switch it off, and a name missing from the map
        // counts as on.
        bool available = isSubmenu(name.toStdString()) || (def && def->enabledByDefault) || hasCommandHandler(name);
        auto s = situationalMenu_.find(name);
        action->setEnabled(available && (s == situationalMenu_.end() || s->second));
    }
    for (auto& [key, button] : buttons_) {
        const ToolbarButtonDef* def = findToolbarButton(key.toStdString());
        // A button needs a handler for its command; unlike menu entries there is no
        // default-enabled case.
        bool available = def && hasCommandHandler(qs(def->command));
        auto s = situationalButton_.find(key);
        button->setEnabled(available && (s == situationalButton_.end() || s->second));
    }
}

// ---------------------------------------------------------------------------
// Child windows

QMdiSubWindow* frmMain::AddChildWindow(QWidget* form)
{
    QMdiSubWindow* sub = mdi_->addSubWindow(form);
    sub->setObjectName(form->objectName() + "_frame");
    // Both the frame and the form are watched because a close can start at either one.
    sub->installEventFilter(this);
    form->installEventFilter(this);
    return sub;
}

QWidget* frmMain::FindChildWindow(const QString& name) const
{
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == name) return sub->widget();
    return nullptr;
}

QWidget* frmMain::ActiveChildWindow() const
{
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    // An active frame that is hidden counts as no active window.
    return sub && sub->isVisible() ? sub->widget() : nullptr;
}

QString frmMain::ActiveFormName() const
{
    QWidget* w = ActiveChildWindow();
    return w ? w->objectName() : QString();
}

void frmMain::ShowChildWindow(QWidget* form)
{
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* s : mdi_->subWindowList())
        if (s->widget() == form) sub = s;
    // A form already in the MDI area keeps its frame; otherwise it is added so its event filters
    // are installed.
    if (!sub) sub = AddChildWindow(form);
    sub->show();
    form->show();
    mdi_->setActiveSubWindow(sub);
    form->setFocus();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only close events are of interest; everything else goes to the base filter.
    if (event->type() != QEvent::Close) return QMainWindow::eventFilter(watched, event);
    // A child window about to close (its frame closed, or the form closing
    // itself): the rules must no longer count it. Whether it really closed is
    // known only afterwards, so the state is computed again from the event
    // loop; a form that closed itself takes its frame with it.
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(watched);
    QPointer<QWidget> form;
    if (sub) {
        form = sub->widget();
    } else if (auto* w = qobject_cast<QWidget*>(watched)) {
        form = w;
        sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    }
    if (!form || !sub) return QMainWindow::eventFilter(watched, event);
    // Passing the closing form's name lets the rules discount that window at once, before the
    // close has finished.
    AdjustMenus(form->objectName());
    // Queued, so it runs from the event loop after the close has been carried out; the QPointers
    // become null if the frame or form is deleted meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, sub, form] {
            // A form that hid itself while its frame is still shown gets its frame closed too; if
            // the close was refused the form is still shown and nothing more closes.
            if (sub && sub->isVisible() && (!form || form->isHidden())) sub->close();
            AdjustMenus();
            AdjustToolbars();
        },
        Qt::QueuedConnection);
    // The close event is always handed on, never consumed here.
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::printActiveWindow()
{
    QWidget* form = ActiveChildWindow();
    // The cast gives null both when no child window is active and when the active form is not a
    // PrintableWindow; both cases only beep.
    auto* printable = dynamic_cast<PrintableWindow*>(form);
    if (!printable) {
        Beep();
        return;
    }
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle("Print");
    // Besides choosing a printer only printing to a file is offered; the page range, selection and
    // current page options are hidden.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // Cancelling the dialog ends the command without any message.
    if (dialog.exec() != QDialog::Accepted) return;
    printable->PrintOut(printer);
}

void frmMain::closeActiveWindow()
{
    QWidget* form = ActiveChildWindow();
    if (form) {
        const QString name = form->objectName();
        // Keyboard entry forms that provide ExitEdit leave editing through it instead of having
        // their frame closed directly; any other form has its frame closed.
        if ((name == windows::kKbdEntry || name == windows::kKbdMap) && hasInvokable(form, "ExitEdit()"))
            QMetaObject::invokeMethod(form, "ExitEdit");
        else if (QMdiSubWindow* sub = mdi_->activeSubWindow()) sub->close();
    }
    // The menus are recomputed even when there was no active window to close.
    AdjustMenus();
}

void frmMain::tileWindows(bool horizontal)
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* s : mdi_->subWindowList())
        if (s->isVisible() && !s->isMinimized()) shown << s;
    if (shown.isEmpty()) return;
    // Horizontal tiling stacks full-width windows one above the other;
    // vertical tiling puts full-height windows side by side.
    const QRect area = mdi_->viewport()->rect();
    const int n = static_cast<int>(shown.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* s = shown[i];
        s->showNormal();
        if (horizontal) {
            // The last window takes the remainder: for a 700-pixel area and 3 windows, h is 233,
            // the tops are 0, 233 and 466, and the heights 233, 233 and 234.
            const int h = area.height() / n;
            s->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        } else {
            const int w = area.width() / n;
            s->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        }
    }
}

void frmMain::rebuildWindowList()
{
    QMenu* windowMenu = menus_.at("mnuWindow");
    const QList<QAction*> all = windowMenu->actions();
    const qsizetype start = all.indexOf(windowListSeparator_);
    // Every entry after the separator is removed; deleteLater defers the deletion to the event
    // loop instead of deleting during the aboutToShow signal.
    for (qsizetype i = start + 1; i < all.size(); ++i) {
        windowMenu->removeAction(all[i]);
        all[i]->deleteLater();
    }
    int number = 0;
    QMdiSubWindow* active = mdi_->activeSubWindow();
    for (QMdiSubWindow* s : mdi_->subWindowList()) {
        if (!s->isVisible()) continue;
        ++number;
        const QString title = s->widget() ? s->widget()->windowTitle() : s->windowTitle();
        // The first nine entries get an access key ("&1 Title"); from the tenth on there is none
        // ("10 Title").
        QAction* a = windowMenu->addAction(number < 10 ? QString("&%1 %2").arg(number).arg(title)
                                                       : QString("%1 %2").arg(number).arg(title));
        a->setCheckable(true);
        a->setChecked(s == active);
        connect(a, &QAction::triggered, this, [this, s] {
            mdi_->setActiveSubWindow(s);
            if (s->widget()) s->widget()->setFocus();
        });
    }
    // The separator is hidden when no window is shown, so the menu does not end in a bare line.
    windowListSeparator_->setVisible(number > 0);
}

// ---------------------------------------------------------------------------
// State of the commands

void frmMain::AdjustMenus(const QString& closingName)
{
    // Gathers each frame that has a form (name, title, visibility), the active and closing names
    // and the zoom flag, hands them to the shared rules, and stores the result in the situational
    // maps and the buttons' pictures and tooltips.
    AdjustMenusInput in;
    in.activeName = ActiveFormName().toStdString();
    in.closingName = closingName.toStdString();
    for (QMdiSubWindow* s : mdi_->subWindowList()) {
        if (!s->widget()) continue;
        in.children.push_back(
            {s->widget()->objectName().toStdString(), s->widget()->windowTitle().toStdString(), s->isVisible()});
    }
    // The zoom state comes from the form's dynamic property "brantelZoomed", which reads as false
    // when the form never set it.
    if (QWidget* a = ActiveChildWindow()) in.activeZoomed = a->property("brantelZoomed").toBool();

    const MenuState st = brantel::AdjustMenus(in);
    for (const auto& [name, on] : st.menuEnabled) situationalMenu_[qs(name)] = on;
    for (const auto& [key, on] : st.buttonEnabled) situationalButton_[qs(key)] = on;
    for (const auto& [key, picture] : st.buttonPicture)
        if (QAction* b = toolbarAction(qs(key))) b->setIcon(toolbarPicture(picture));
    for (const auto& [key, tip] : st.buttonTooltip)
        if (QAction* b = toolbarAction(qs(key))) b->setToolTip(tooltipText(tip));
    applyEnabled();
}

void frmMain::AdjustToolbars()
{
    const QString active = ActiveFormName();
    QWidget* measure = FindChildWindow(windows::kMeasure);
    const ToolbarVisibility v = brantel::AdjustToolbars(active.toStdString(), toolbarChecked(), measureToolbarSetting_,
                                                        measure != nullptr);
    toolbar_->setVisible(v.mainToolbarVisible);
    // The measuring window's own toolbar is only set while that window is the active one.
    if (active == windows::kMeasure && hasInvokable(measure, "SetToolbarVisible(bool)"))
        QMetaObject::invokeMethod(measure, "SetToolbarVisible", Q_ARG(bool, v.measureToolbarVisible));
    // LoosingFocus is invoked only when the rules ask for it and the measuring window declares it.
    if (v.tellMeasureLostFocus && hasInvokable(measure, "LoosingFocus()"))
        QMetaObject::invokeMethod(measure, "LoosingFocus");
}

void frmMain::setStatusTexts(const QString& projectFilePath, const QString& kindName, const QString& setupName)
{
    panelProject_->setText(qs(statusProjectText(projectFilePath.toStdString())));
    panelSetup_->setText(qs(statusSetupText(kindName.toStdString(), setupName.toStdString())));
}

// Any panel number other than 1 gives the second panel's text.
QString frmMain::statusPanelText(int panel) const { return panel == 1 ? panelProject_->text() : panelSetup_->text(); }

void frmMain::UpdateCustomReportMenu(const std::array<std::array<std::string, 10>, 6>& titles)
{
    // A definition whose menu entry is not found is skipped, so only existing entries are renamed.
    for (int k = 0; k < 6; ++k)
        for (int d = 0; d < kCustomReportsPerKind; ++d)
            if (QAction* a = menuAction(qs(menuArrayItemName(customReportMenuBases()[k], d))))
                a->setText(qs(customReportCaption(d, titles[k][d])));
}

void frmMain::setToolbarChecked(bool on)
{
    // setChecked on a QAction does not emit triggered, so the mnuWindowToolbar handler does not
    // run and the toolbar is adjusted here instead.
    menuAction("mnuWindowToolbar")->setChecked(on);
    AdjustToolbars();
}

bool frmMain::toolbarChecked() const { return menuAction("mnuWindowToolbar")->isChecked(); }

void frmMain::setStatusBarChecked(bool on)
{
    menuAction("mnuWindowStatus")->setChecked(on);
    statusBar()->setVisible(on);
}

bool frmMain::statusBarChecked() const { return menuAction("mnuWindowStatus")->isChecked(); }

void frmMain::Beep() { QApplication::beep(); }

QMenu* frmMain::CreatePopupMenu(PopupKind kind, QWidget* parent)
{
    auto* m = new QMenu(parent);
    // The actions are not connected to anything; the caller tells them apart by object name.
    for (const MenuItemDef& def : popupMenu(kind)) {
        QAction* a = m->addAction(qs(def.caption));
        a->setObjectName(qs(def.name));
    }
    return m;
}

void frmMain::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle("About Brantel");
    box.setIconPixmap(applicationIcon().pixmap(64, 64));
    box.setText(QString("<b>Brantel</b><br>%1").arg(frmSplash::programVersionText()));
    box.setInformativeText(QString("Flow bench data acquisition and test analysis.\n\nQt %1, %2")
                               .arg(qVersion(), QSysInfo::prettyProductName()));
    box.exec();
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

bool frmMain::MDIForm_Load(const MainWindowWiring& wiring, frmSplash* splash)
{
    // The hooks are copied, then ActivateWindows is wrapped so the core hook runs first and this
    // window's own activation follows on every project activation.
    hooks_ = wiring.Hooks;
    auto core = hooks_.ActivateWindows;
    hooks_.ActivateWindows = [this, core](AppState& s, bool onStartUp) {
        if (core) core(s, onStartUp);
        activateWindows(s, onStartUp);
    };
    // The splash receives status texts only while RunStartup runs; the sink is cleared right
    // afterwards.
    if (splash)
        SetStartupStatusSink([splash](const std::string& text) { splash->setStatus(QString::fromStdString(text)); });
    startupReport_ = RunStartup(state_, hooks_);
    SetStartupStatusSink(nullptr);
    // When startup hides the window or aborts, no commands are installed and loaded_ stays false,
    // so MDIForm_Unload later does nothing.
    if (!startupReport_.ShowMainWindow || state_.StartupAborted) return false;
    // Every area's commands (app/ui/AreaCommands.cpp).
    if (wiring.InstallCommands) wiring.InstallCommands(*this);
    applyPlacement(state_.MainPlacement);
    loaded_ = true;
    return true;
}

void frmMain::CloseAllTests()
{
    // The loaded tests and their list entries are cleared for all three test kinds.
    state_.LoadedHeadTests.Clear();
    state_.HeadTestEntries.Clear();
    state_.LoadedMapTests.Clear();
    state_.MapTestEntries.Clear();
    state_.LoadedCarbTests.Clear();
    state_.CarbTestEntries.Clear();
    // Differences must not go on being taken against a test that left its list.
    SelectCurrentReferences(state_);
    // Each handler runs through RunReported under "CloseAllTests".
    for (const auto& h : listsChangedHandlers_) RunReported("frmMain", "CloseAllTests", h);
}

void frmMain::addTestListsChangedHandler(std::function<void()> handler)
{
    listsChangedHandlers_.push_back(std::move(handler));
}

void frmMain::addProjectActivationHandler(std::function<void(AppState&, bool)> handler)
{
    activationHandlers_.push_back(std::move(handler));
}

void frmMain::activateWindows(AppState& s, bool onStartUp)
{
    // Settings hold meaningful values only once their defaults have been set;
    // without that step the window keeps its own defaults (toolbar and status
    // bar shown, report menus numbered).
    if (hooks_.DefaultIniValues) applyProjectWindowSettings(*this, s);
    SetStatusText();
    for (const auto& h : activationHandlers_)
        RunReported("frmMain", "ActivateNewProjectFile", [&] { h(s, onStartUp); });
    AdjustMenus();
}

void frmMain::SetStatusText()
{
    const TestCondition& c = state_.CurrentCondition;
    setStatusTexts(QString::fromStdString(state_.ProjectFilePath), QString::fromStdString(TestKindName(c.Kind)),
                   QString::fromStdString(c.Name));
}

double frmMain::dotsPerInch() const
{
    const double dpi = logicalDpiY();
    // A non-positive logical DPI falls back to 96, so the twip conversions never get a zero or
    // negative divisor.
    return dpi > 0 ? dpi : 96.0;
}

void frmMain::showMaximisedWindow()
{
    showMaximized();
    // After 500 ms, a window that is still maximised but narrower than 90% of the available width
    // is set to the whole available area: with a 1920-pixel area, a frame under 1728 pixels wide
    // is enlarged.
    QTimer::singleShot(500, this, [this] {
        QScreen* sc = screen();
        if (!sc || !isMaximized()) return;
        const QRect area = sc->availableGeometry();
        if (frameGeometry().width() >= area.width() * 9 / 10) return;
        // Keep the normal placement: the geometry below is only the screen.
        filledScreenItself_ = true;
        setGeometry(area);
    });
}

void frmMain::applyPlacement(const WindowPlacement& p)
{
    const double dpi = dotsPerInch();
    move(TwipsToPixels(p.Left, dpi), TwipsToPixels(p.Top, dpi));
    resize(TwipsToPixels(p.Width, dpi), TwipsToPixels(p.Height, dpi));
}

std::optional<WindowPlacement> frmMain::currentPlacement() const
{
    // Returns nothing while minimised, maximised or filling the screen by itself, so only a
    // normal-state geometry is ever reported.
    if (isMinimized() || isMaximized() || filledScreenItself_) return std::nullopt;
    const double dpi = dotsPerInch();
    WindowPlacement p;
    p.Left = PixelsToTwips(pos().x(), dpi);
    p.Top = PixelsToTwips(pos().y(), dpi);
    p.Width = PixelsToTwips(width(), dpi);
    p.Height = PixelsToTwips(height(), dpi);
    return p;
}

void frmMain::MDIForm_Unload()
{
    // A window that never finished loading has nothing to keep.
    if (unloaded_ || !loaded_) return;
    unloaded_ = true;
    ETracker trk("frmMain", "MDIForm_Unload");
    RunShutdown(state_, currentPlacement(), hooks_);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (!unloaded_) {
        // Each child is asked to close; any frame still visible afterwards refused.
        mdi_->closeAllSubWindows();
        for (QMdiSubWindow* s : mdi_->subWindowList())
            if (s->isVisible()) {
                // A child window refused to close (it asked and was told no).
                event->ignore();
                return;
            }
        MDIForm_Unload();
    }
    // Reached when all children closed or the shutdown already ran, so the window closes.
    event->accept();
}

}  // namespace brantel
