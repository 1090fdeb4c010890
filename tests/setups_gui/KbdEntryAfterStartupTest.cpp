// The whole path an operator takes on a new installation: start-up on an
// empty data root, then a test typed in through the keyboard entry window.
// The new test copies the current condition, so the flows it shows depend on
// start-up having loaded the default setup (its flow adjustment in
// particular); a condition left empty shows every flow as zero.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <string>

#include "app/ui/AreaCommands.h"
#include "acquisition/FlowTestSheet.h"
#include "acquisition/ui/KbdEntryWindow.h"
#include "acquisition/ui/SheetView.h"
#include "database/DatabaseLock.h"
#include "platform/Messages.h"
#include "shell/Startup.h"
#include "shell/ui/frmMain.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

void typeKeys(SheetView* view, const QString& keys)
{
    for (QChar ch : keys) {
        QWidget* target = view->editor() ? static_cast<QWidget*>(view->editor()) : view;
        int key = 0;
        QString text(ch);
        if (ch == '\n') {
            key = Qt::Key_Return;
            text = "\r";
        } else if (ch.isDigit()) {
            key = Qt::Key_0 + ch.digitValue();
        } else if (ch == '.') {
            key = Qt::Key_Period;
        } else {
            key = ch.toUpper().unicode();
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(view->editor() ? static_cast<QWidget*>(view->editor()) : view, &release);
    }
    QApplication::processEvents();
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

double number(const std::string& text)
{
    try {
        return std::stod(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

TEST(KbdEntryAfterStartup, FreshDataRootTypedTestComputesFlows)
{
    const test::TempDir dir("brantel-kbdstartup");
    ASSERT_FALSE(dir.dir.empty());
    CapturingMessages boxes;
    ScopedMessages scoped(boxes);
    AppState state;
    ASSERT_EQ(InitialiseProgram(state, dir.dir.string()), "");
    {
        frmMain main(state);
        ASSERT_TRUE(main.MDIForm_Load(DesktopWiring()));  // the desktop program's start-up
        ASSERT_EQ(state.CurrentCondition.Kind, 5);
        InstallKbdEntryCommands(main);
        main.resize(1280, 860);
        main.show();
        boxes.Shown.clear();
        // The new test's details open first (modal); leave them as they are.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        closer.start(10);
        ASSERT_TRUE(main.runCommand("mnuTestNewKeyboard"));
        settle();
        KbdEntryWindow* w = FindKbdEntryWindow(main);
        ASSERT_NE(w, nullptr) << (boxes.Shown.empty() ? "" : boxes.Shown[0].Text);

        typeKeys(w->sheetView(), "0.1\n28\n70\ni3\n41.5\n\n");
        typeKeys(w->sheetView(), "\n\n\n\n55\n\n");
        SheetModel& sheet = w->logic().Sheet();
        FlowTestSheet* fts = w->logic().TestSheet();
        for (int row = 1; row <= 2; ++row) {
            const std::string ccfm = sheet.CellText(fts->ColumnOf(ColumnKind::CCFM), row);
            EXPECT_GT(number(ccfm), 0.0) << "row " << row << ": \"" << ccfm << "\"";
        }
        w->logic().Sheet().CancelEdit();
    }
    settle();
    DatabaseLock::Release();
}
