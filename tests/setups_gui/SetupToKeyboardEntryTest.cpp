// From the catalogue to a stored test, as an operator goes: "Test Setups"
// makes a new setup with a new head and its own lifts and OK makes it
// active; "New Test via Keyboard" opens the new test's details, where the
// day's conditions are typed; the typed test is saved and read back from the
// database with the setup's geometry and lifts and the edited details.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <string>

#include "app/ui/AreaCommands.h"
#include "acquisition/KbdEntry.h"
#include "acquisition/ui/KbdEntryWindow.h"
#include "acquisition/ui/SheetView.h"
#include "database/DatabaseLock.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "setups/SetupCatalogue.h"
#include "setups/ui/TestSetupPick.h"
#include "shell/Startup.h"
#include "shell/ui/frmMain.h"

using namespace brantel;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs `act` on the next modal TestSetupPick window once it is up (its
// exec() is the caller's), then forgets it.
void onModalSetupPick(std::function<void(TestSetupPickWindow&)> act, bool& done)
{
    done = false;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act, &done] {
        auto* w = qobject_cast<TestSetupPickWindow*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(*w);
        done = true;
    });
    timer->start(10);
}

template <class W>
W* child(QWidget& w, const char* name)
{
    W* c = w.findChild<W*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void type(QLineEdit* e, const QString& text)
{
    e->setText(text);
    emit e->editingFinished();
}

void typeKeys(SheetView* view, const QString& keys)
{
    for (QChar ch : keys) {
        QWidget* target = view->editor() ? static_cast<QWidget*>(view->editor()) : view;
        int key = ch == '\n' ? Qt::Key_Return : ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch.toUpper().unicode();
        if (ch == '.') key = Qt::Key_Period;
        const QString text = ch == '\n' ? QString("\r") : QString(ch);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(view->editor() ? static_cast<QWidget*>(view->editor()) : view, &release);
    }
    QApplication::processEvents();
}

// The catalogue: a new head, then a new setup on it with its own lifts.
void makePortedSetup(TestSetupPickWindow& w)
{
    w.tabs()->setCurrentIndex(2);
    child<QPushButton>(w, "cmdNewHead")->click();
    child<QLineEdit>(w, "txtHeadText0")->setText("Race Head");
    child<QLineEdit>(w, "txtHeadVDia")->setText("2.055");
    w.tabs()->setCurrentIndex(0);  // the head page is saved on leaving
    child<QPushButton>(w, "cmdNewSetup")->click();
    type(child<QLineEdit>(w, "txtName"), "Ported Head");
    auto* head = child<QComboBox>(w, "cmbHead");
    const int raceHead = head->findText("Race Head, ", Qt::MatchStartsWith);
    ASSERT_GE(raceHead, 0);
    head->setCurrentIndex(raceHead);
    emit head->activated(raceHead);
    child<QLineEdit>(w, "txtLift1")->setText("0.125");
    child<QLineEdit>(w, "txtLift2")->setText("0.375");
    w.accept();
}

// The new test's details: the day's conditions.
void typeTheDay(TestSetupPickWindow& d)
{
    auto* op = child<QComboBox>(d, "cmbOperator");
    op->setEditText("Sam");
    emit op->lineEdit()->editingFinished();
    auto* customer = child<QComboBox>(d, "cmbCustomer");
    customer->setEditText("Jones Racing");
    emit customer->lineEdit()->editingFinished();
    type(child<QLineEdit>(d, "txtBarometer"), "29.5");
    child<QPlainTextEdit>(d, "txtNotes")->setPlainText("Ported by Sam");
    d.accept();
}

}  // namespace

TEST(SetupToKeyboardTest, NewSetupReachesTheStoredTestWithTheEditedDetails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CapturingMessages boxes;
    ScopedMessages scoped(boxes);
    AppState state;
    ASSERT_EQ(InitialiseProgram(state, dir.path().toStdString()), "");
    {
        frmMain main(state);
        ASSERT_TRUE(main.MDIForm_Load(DesktopWiring()));
        main.resize(1280, 860);
        main.show();
        bool done = false;
        onModalSetupPick(makePortedSetup, done);
        ASSERT_TRUE(main.runCommand("mnuTestSetups"));
        ASSERT_TRUE(done);
        EXPECT_EQ(state.CurrentCondition.Name, TestSetupPick::PaddedSetupName("Ported Head"));
        EXPECT_FLOAT_EQ(state.CurrentCondition.HeadIntakeVDia, 2.055f);

        onModalSetupPick(typeTheDay, done);
        ASSERT_TRUE(main.runCommand("mnuTestNewKeyboard"));
        for (int i = 0; i < 100 && !done; ++i) settle();
        ASSERT_TRUE(done);
        KbdEntryWindow* w = FindKbdEntryWindow(main);
        ASSERT_NE(w, nullptr);
        typeKeys(w->sheetView(), "0.125\n28\n70\ni3\n41.5\n\n");
        boxes.Answers = {MessageAnswer::Yes};
        ASSERT_TRUE(w->logic().OK());
        settle();
    }
    settle();
    DatabaseLock::Release();

    long long id = 0;
    {
        sqlite::Database db(state.TestDatabasePath, sqlite::OpenMode::ReadOnly);
        auto s = db.prepare("SELECT MAX(ID) FROM TblTest");
        ASSERT_TRUE(s.step());
        id = s.readLong(0, 0);
    }
    ASSERT_GT(id, 0);
    FlowTest stored;
    stored.TestID = (std::int32_t)id;
    ASSERT_TRUE(KDDatabase::ReadTest(stored, state.TestDatabasePath));
    EXPECT_EQ(stored.Condition.HeadDescription, "Race Head");
    EXPECT_FLOAT_EQ(stored.Condition.HeadIntakeVDia, 2.055f);
    EXPECT_FLOAT_EQ(stored.Condition.Lift(1), 0.125f);
    EXPECT_FLOAT_EQ(stored.Condition.Lift(2), 0.375f);
    EXPECT_EQ(stored.Operator, "Sam");
    EXPECT_EQ(KDDatabase::CustomerName(stored.CustomerID, state.TestDatabasePath), "Jones Racing");
    EXPECT_FLOAT_EQ(stored.Condition.Barometer, 29.5f);
    EXPECT_EQ(stored.Notes().substr(0, 13), "Ported by Sam");
    EXPECT_EQ(stored.Records(), 1);
}
