// Keyboard entry in the real window, offscreen: opened from the main
// window's command, three rows typed through key events, OK saves the test
// into the database and the head list; a save that fails keeps the window
// open with the message. With BRANTEL_SCREENSHOT set, a picture of the main
// window with the typed test is written there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

#include "acquisition/FlowTestSheet.h"
#include "acquisition/ui/KbdEntryWindow.h"
#include "acquisition/ui/SheetView.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "shell/TestLoading.h"
#include "shell/ui/frmMain.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

class KbdEntryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.dir.empty());
        dbPath_ = dir_.file("BN Tests.mdb");
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(dbPath_));
        state_.TestDatabasePath = dbPath_;
        state_.NextTestName = "TEST NO 000009";
        TestCondition& c = state_.CurrentCondition;
        c.Kind = TestKind::ByLiftManual;
        c.Name = "My Head";
        c.HeadDescription = "Small block 23 degree";
        c.IsIntake = true;
        c.CylinderNo = 3;
        c.HeadIntakeVDia = 2.02f;
        c.FudgeFactor = 1;
        c.Barometer = 29.92f;
        c.DryBulb = 70;
        c.WetBulb = 60;
    }

    // Sends keys to whatever has the sheet's input: its editor while a cell
    // is being typed, else the sheet. "\n" Enter, "\t" Tab.
    static void typeKeys(SheetView* view, const QString& keys)
    {
        for (QChar ch : keys) {
            QWidget* target = view->editor() ? static_cast<QWidget*>(view->editor()) : view;
            int key = 0;
            QString text(ch);
            if (ch == '\n') {
                key = Qt::Key_Return;
                text = "\r";
            } else if (ch == '\t') {
                key = Qt::Key_Tab;
                text = "\t";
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

    static void typeThreeRows(KbdEntryWindow* w)
    {
        typeKeys(w->sheetView(), "0.1\n28\n70\ni3\n41.5\n\n");
        typeKeys(w->sheetView(), "\n\n\n\n55\n\n");
        typeKeys(w->sheetView(), "\n\n\n\n68.5\n\n");
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    test::TempDir dir_{"brantel-kbdwindow"};
    std::string dbPath_;
    AppState state_;
    CapturingMessages boxes_;
    ScopedMessages scoped_{boxes_};
};

}  // namespace

TEST_F(KbdEntryWindowTest, TypedTestIsSavedAndListedAndAFailedSaveKeepsTheWindow)
{
    frmMain main(state_);
    InstallKbdEntryCommands(main);
    main.resize(1280, 860);
    main.show();
    EXPECT_TRUE(main.menuAction("mnuTestNewKeyboard")->isEnabled());
    EXPECT_TRUE(main.menuAction("mnuTestEditKeyboard")->isEnabled());
    EXPECT_TRUE(main.menuAction("mnuTestSetups")->isEnabled());

    ASSERT_TRUE(main.runCommand("mnuTestNewKeyboard"));
    settle();
    KbdEntryWindow* w = FindKbdEntryWindow(main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "New Test");
    EXPECT_EQ(main.ActiveFormName(), "KbdEntry");
    EXPECT_EQ(state_.LoadedHeadTests.Count(), 1);

    typeThreeRows(w);
    SheetModel& sheet = w->logic().Sheet();
    FlowTestSheet* fts = w->logic().TestSheet();
    EXPECT_EQ(sheet.CellText(fts->ColumnOf(ColumnKind::Range), 1), "I3");
    EXPECT_EQ(sheet.CellText(fts->ColumnOf(ColumnKind::Meter), 3), "68.50");
    EXPECT_FALSE(sheet.CellText(fts->ColumnOf(ColumnKind::CCFM), 3).empty());
    EXPECT_EQ(sheet.Row(), 4);

    if (const QByteArray shot = qgetenv("BRANTEL_SCREENSHOT"); !shot.isEmpty()) {
        // One more reading half-typed, so the picture shows the editor too.
        typeKeys(w->sheetView(), "\n\n\n\n7");
        main.grab().save(QString::fromLocal8Bit(shot));
        w->logic().Sheet().CancelEdit();
    }

    // The first test: OK, "Yes" to the question.
    boxes_.Answers.push_back(MessageAnswer::Yes);
    TestPtr first = w->logic().Test();
    w->findChild<QPushButton*>("cmdOK")->click();
    settle();
    EXPECT_EQ(FindKbdEntryWindow(main), nullptr);
    ASSERT_FALSE(boxes_.Shown.empty());
    EXPECT_EQ(boxes_.Shown[0].Text, "Save changes made to the test?");
    EXPECT_TRUE(first->InDB);
    ASSERT_EQ(state_.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(state_.LoadedHeadTests.Item(1), first);
    EXPECT_EQ(state_.NextTestName, "TEST NO 000010");
    FlowTest stored;
    stored.TestID = first->TestID;
    ASSERT_TRUE(KDDatabase::ReadTest(stored, dbPath_));
    EXPECT_EQ(stored.Records(), 3);
    EXPECT_FLOAT_EQ(stored.FlowData(3, 37), 68.5f);
    EXPECT_FLOAT_EQ(stored.FlowData(2, 3), first->FlowData(2, 3));

    // The second test cannot be written: the window stays with the message.
    ASSERT_TRUE(main.runCommand("mnuTestNewKeyboard"));
    settle();
    w = FindKbdEntryWindow(main);
    ASSERT_NE(w, nullptr);
    typeThreeRows(w);
    state_.TestDatabasePath = dir_.file("gone/BN Tests.mdb");
    boxes_.Reset();
    boxes_.Answers.push_back(MessageAnswer::Yes);
    w->findChild<QPushButton*>("cmdOK")->click();
    settle();
    ASSERT_EQ(FindKbdEntryWindow(main), w);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(boxes_.Shown.size(), 2u);
    EXPECT_NE(boxes_.Shown[1].Text.find("The test was not saved."), std::string::npos);
    EXPECT_EQ(state_.NextTestName, "TEST NO 000010");
    EXPECT_EQ(state_.LoadedHeadTests.Count(), 2);
    EXPECT_FALSE(w->logic().Test()->InDB);

    // The close box presses OK; with the file back, the test saves and the
    // window goes.
    state_.TestDatabasePath = dbPath_;
    boxes_.Reset();
    boxes_.Answers.push_back(MessageAnswer::Yes);
    qobject_cast<QMdiSubWindow*>(w->parentWidget())->close();
    settle();
    EXPECT_EQ(FindKbdEntryWindow(main), nullptr);
    EXPECT_EQ(state_.NextTestName, "TEST NO 000011");
    EXPECT_EQ(state_.LoadedHeadTests.Count(), 2);
}

TEST_F(KbdEntryWindowTest, NoActiveSetupOpensNoWindow)
{
    frmMain main(state_);
    InstallKbdEntryCommands(main);
    main.show();
    state_.CurrentCondition.Kind = -100;  // no setup read yet
    ASSERT_TRUE(main.runCommand("mnuTestNewKeyboard"));
    settle();
    EXPECT_EQ(FindKbdEntryWindow(main), nullptr);
    EXPECT_EQ(state_.LoadedHeadTests.Count(), 0);
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, kNoActiveSetupMessage);
}

TEST_F(KbdEntryWindowTest, HighlightedTestIsEditedInPlaceAndCancelRestoresIt)
{
    frmMain main(state_);
    InstallKbdEntryCommands(main);
    main.show();
    auto test = std::make_shared<FlowTest>();
    test->Condition.Clone(state_.CurrentCondition);
    test->BenchKind = 2;
    test->SetIntakeRangeCal(2, 72.1);
    test->SetRecords(2);
    for (int r = 1; r <= 2; ++r) {
        test->SetFlowData(r, 1, 0.1 * r);
        test->SetFlowData(r, 4, 28);
        test->SetFlowData(r, 31, 70);
        test->SetFlowData(r, 36, 2);
        test->SetFlowData(r, 37, 40 + r);
    }
    test->ReCalcAll();
    FlowTest before;
    before.Clone(*test);
    AddTestToList(state_, test, true);

    // A graph window is active and its list's current row is the test.
    auto* graph = new QWidget;
    graph->setObjectName("Graph");
    main.ShowChildWindow(graph);
    settle();
    ASSERT_TRUE(main.runCommand("mnuTestEditKeyboard"));
    settle();
    KbdEntryWindow* w = FindKbdEntryWindow(main);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Keyboard Entry/Edit");
    EXPECT_TRUE(test->BeingEdited);
    FlowTestSheet* fts = w->logic().TestSheet();
    EXPECT_EQ(w->logic().Sheet().CellText(fts->ColumnOf(ColumnKind::Meter), 2), "42.00");

    w->logic().Sheet().MoveCursor(2, fts->ColumnOf(ColumnKind::Meter));
    typeKeys(w->sheetView(), "77\n");
    EXPECT_FLOAT_EQ(test->FlowData(2, 37), 77);
    w->findChild<QPushButton*>("cmdCancel")->click();
    settle();
    EXPECT_EQ(FindKbdEntryWindow(main), nullptr);
    EXPECT_TRUE(test->SameAs(before));
    EXPECT_FALSE(test->BeingEdited);
    EXPECT_TRUE(boxes_.Shown.empty());
}

// Keys that still reach the hidden editor after an entry is finished (its
// window lost the activation when the focus was handed back, as after the
// save question of "New Test") type into the sheet, not into the void.
TEST_F(KbdEntryWindowTest, KeysReachingTheHiddenEditorTypeIntoTheSheet)
{
    frmMain main(state_);
    InstallKbdEntryCommands(main);
    main.show();
    ASSERT_TRUE(main.runCommand("mnuTestNewKeyboard"));
    settle();
    KbdEntryWindow* w = FindKbdEntryWindow(main);
    ASSERT_NE(w, nullptr);
    auto* hidden = w->sheetView()->findChild<QLineEdit*>("SheetEditor");
    ASSERT_NE(hidden, nullptr);
    typeKeys(w->sheetView(), "0.1\n");
    ASSERT_EQ(w->sheetView()->editor(), nullptr);
    SheetModel& sheet = w->logic().Sheet();
    FlowTestSheet* fts = w->logic().TestSheet();
    ASSERT_EQ(sheet.Col(), fts->ColumnOf(ColumnKind::Depr));

    for (const char* key : {"2", "8"}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (key[0] - '0'), Qt::NoModifier, key);
        QApplication::sendEvent(hidden, &press);
    }
    ASSERT_NE(w->sheetView()->editor(), nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(w->sheetView()->editor(), &enter);
    EXPECT_EQ(sheet.CellText(fts->ColumnOf(ColumnKind::Depr), 1), "28.00");
    EXPECT_EQ(sheet.Col(), fts->ColumnOf(ColumnKind::Temp));
}
