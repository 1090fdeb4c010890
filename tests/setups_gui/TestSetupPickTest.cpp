// The form TestSetupPick driven through its widgets: the catalogue editor
// (rows, New, the head chooser, OK and Cancel), the details of a test with
// the master-list choosing modes, and pictures of every page for a person to
// look at (BRANTEL_SCREENSHOT_DIR).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "database/DBTestData.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "setups/SetupCatalogue.h"
#include "setups/SetupEditor.h"
#include "setups/TestDetails.h"
#include "setups/ui/TestSetupPick.h"
#include "shell/AppState.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

// Runs five rounds of event processing, so that work queued by show(), a tab change or a row
// change is handled before the test reads the widgets or grabs a picture of them.
void settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Finds a child widget by its object name. A missing name is recorded as a non-fatal failure that
// names the widget, and null is returned.
template <class W>
W* child(QWidget& w, const char* name)
{
    W* c = w.findChild<W*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// setText alone does not emit editingFinished, so the signal is emitted by hand to act like a user
// leaving the field. The check after the name is typed shows that the setups table is updated by
// this signal.
void type(QLineEdit* e, const QString& text)
{
    e->setText(text);
    emit e->editingFinished();
}

// Reads the whole file in binary mode, so Cancel can be checked byte for byte against the file as
// it was before. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh default database in its own temporary folder and makes the setup reported
// by the database the active one. Message boxes go to a capturing sink, so no real dialog can
// block the run.
class SetupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.TestDatabasePath = (dir.dir / "BN Tests.mdb").string();
        // CreateDefaultTestDatabase reports the ID of the active setup through this out-parameter;
        // it is then narrowed into CurrentSetupID.
        long active = 0;
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(app.TestDatabasePath, &active));
        app.CurrentSetupID = (std::int32_t)active;
        bool failed = false;
        // Loads app.CurrentCondition from the database for the active setup ID. The failure flag
        // it sets is not checked here.
        TestSetupPick::RetrieveCurrentTestCondition(app, failed, true);
    }

    // A test whose condition starts as a copy of the active setup, with its own name, weather and
    // date. BenchKind 130 is checked later to come through accept unchanged.
    FlowTest LiftTest()
    {
        FlowTest t;
        t.Condition.Clone(app.CurrentCondition);
        t.Condition.Name = "T0007";
        t.Condition.Barometer = 29.5f;
        t.Condition.DryBulb = 72;
        t.Condition.WetBulb = 60;
        t.Condition.TheDate = DateFromYMD(2026, 5, 6);
        t.BenchKind = 130;
        return t;
    }

    // Members are built in declaration order: the folder comes before the state that uses its
    // path, and boxes comes before scoped, which refers to it. They are destroyed in reverse
    // order, so the message redirection ends before the sink goes away.
    test::TempDir dir{"brantel-setup-window"};
    AppState app;
    CapturingMessages boxes;
    ScopedMessages scoped{boxes};
};

TEST_F(SetupWindow, EditorMakesANewSetupActive)
{
    // The constructor that takes only the state opens the catalogue editor. The default database
    // gives three setups. The hidden column 2 holds each row's record ID, as the details test
    // reads it back.
    TestSetupPickWindow w(app);
    w.show();
    settle();
    EXPECT_EQ(w.windowTitle(), "Pick & Edit Test Setups");
    auto* setups = child<QTableWidget>(w, "flxSetups");
    ASSERT_EQ(setups->rowCount(), 3);
    EXPECT_TRUE(setups->isColumnHidden(2));
    EXPECT_EQ(setups->item(setups->currentRow(), 0)->text(), "My Head");
    EXPECT_EQ(w.tabs()->tabText(0), " Test Setups");
    EXPECT_EQ(w.tabs()->tabText(2), " Head Setups");

    // New appends a row labelled "[NEW]" at the end of the table, as row 3 after the three default
    // setups.
    child<QPushButton>(w, "cmdNewSetup")->click();
    ASSERT_EQ(setups->rowCount(), 4);
    EXPECT_EQ(setups->item(3, 0)->text(), "[NEW]");
    type(child<QLineEdit>(w, "txtName"), "Bob's Ported Head");
    EXPECT_EQ(setups->item(3, 0)->text(), "Bob's Ported Head");  // listed at once
    child<QLineEdit>(w, "txtLift3")->setText("0.333");
    child<QLineEdit>(w, "txtFudge")->setText("95");
    // Another row and back: the values were written.
    setups->setCurrentCell(0, 0);
    setups->setCurrentCell(3, 0);
    EXPECT_EQ(child<QLineEdit>(w, "txtLift3")->text(), "0.333");
    // Accept makes the edited setup the active condition. The name is padded the way
    // PaddedSetupName does it, and the fudge factor typed as 95 is stored as the fraction 0.95.
    w.accept();
    EXPECT_EQ(app.CurrentCondition.Name, TestSetupPick::PaddedSetupName("Bob's Ported Head"));
    EXPECT_FLOAT_EQ(app.CurrentCondition.Lift(3), 0.333f);
    EXPECT_FLOAT_EQ(app.CurrentCondition.FudgeFactor, 0.95f);
}

TEST_F(SetupWindow, CancelLeavesTheFileAsItWas)
{
    // The window lives in its own block, so it is destroyed before the file is compared with this
    // snapshot.
    const std::string before = FileBytes(app.TestDatabasePath);
    const auto condition = app.CurrentCondition;
    {
        TestSetupPickWindow w(app);
        w.show();
        child<QPushButton>(w, "cmdNewSetup")->click();
        child<QPushButton>(w, "cmdNewHead")->click();
        child<QPushButton>(w, "cmdPasteHead")->click();  // nothing copied: a warning over the form
        EXPECT_EQ(w.warningText(), TestSetupPick::SetupCatalogueEditor::kNothingToPaste);
        w.reject();
    }
    EXPECT_EQ(FileBytes(app.TestDatabasePath), before);
    EXPECT_TRUE(app.CurrentCondition.SameAs(condition));
}

TEST_F(SetupWindow, DetailsEditTheTestAndReachTheMasterList)
{
    FlowTest test = LiftTest();
    // The constructor that takes a test opens its details. The test is held by reference, because
    // later checks see changes in the local variable test.
    TestSetupPickWindow w(app, test, 0);
    w.show();
    settle();
    EXPECT_EQ(w.windowTitle(), "Edit Test Details");
    QStringList tabs;
    for (int i = 0; i < w.tabs()->count(); ++i) tabs << w.tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Conditions", "Test Setup", " Custom Details", "Head", " Bench"}));
    EXPECT_FALSE(child<QTableWidget>(w, "flxSetups")->isVisible());
    auto* kinds = child<QComboBox>(w, "cmbKind");
    EXPECT_EQ(kinds->count(), 2);

    // Take "Sample Head" into the test from the master list.
    test.Condition.HeadDescription = "Mine";
    // Choosing from the master list switches the form into a chooser mode. chooserOK applies the
    // chosen row and returns to Details.
    w.copyHeadFromMaster();
    EXPECT_EQ(w.mode(), TestSetupPickWindow::Mode::TakeMasterHead);
    w.chooserOK();
    EXPECT_EQ(w.mode(), TestSetupPickWindow::Mode::Details);
    EXPECT_EQ(test.Condition.HeadDescription, "Sample Head");

    // Write the test's setup values over "My Carb" in the master list.
    w.tabs()->setCurrentIndex(1);
    child<QLineEdit>(w, "txtFudge")->setText("90");
    w.copyToMasterSetups();
    auto* chooser = child<QTableWidget>(w, "flxChooser");
    // Row 1 of the chooser is "My Carb". Its record ID is read from column 2 below to load the
    // overwritten setup straight from the database.
    chooser->setCurrentCell(1, 0);
    w.chooserOK();
    {
        // The database is opened in a block of its own, so it is closed again before the form goes
        // on.
        sqlite::Database db(app.TestDatabasePath);
        TestCondition back;
        TestSetupPick::DataFromDBtoCondition(db, chooser->item(1, 2)->text().toLongLong(), back);
        EXPECT_FLOAT_EQ(back.FudgeFactor, 0.9f);
        EXPECT_EQ(back.Name, TestSetupPick::PaddedSetupName("My Carb"));
    }

    w.tabs()->setCurrentIndex(0);
    child<QComboBox>(w, "cmbCustomer")->setEditText("Jones Racing");
    // Setting the edit text of an editable combo box does not commit it. The form reacts to
    // editingFinished from its line edit, after which accept gives the test a positive customer
    // ID.
    emit child<QComboBox>(w, "cmbCustomer")->lineEdit()->editingFinished();
    child<QLineEdit>(w, "txtTime")->setText("3:10 PM");
    w.accept();
    EXPECT_EQ(test.Condition.TheTime, "3:10 PM");
    EXPECT_FLOAT_EQ(test.Condition.FudgeFactor, 0.9f);
    EXPECT_GT(test.CustomerID, 0);
    EXPECT_EQ(test.BenchKind, 130);
}

// Pictures for a person to look at: set BRANTEL_SCREENSHOT_DIR.
TEST_F(SetupWindow, Screenshots)
{
    const char* out = std::getenv("BRANTEL_SCREENSHOT_DIR");
    // Without the variable the test is skipped. With it, PNG files are written to that folder for
    // each unit system and page.
    if (!out) GTEST_SKIP() << "BRANTEL_SCREENSHOT_DIR not set";
    // UnitSystem 0 is saved under the label "english" and 2 under "metric".
    for (int units : {0, 2}) {
        app.UnitSystem = units;
        const QString u = units ? "metric" : "english";
        {
            TestSetupPickWindow w(app);
            w.show();
            settle();
            for (int tab = 0; tab < w.tabs()->count(); ++tab) {
                w.tabs()->setCurrentIndex(tab);
                settle();
                w.grab().save(QString("%1/editor-%2-tab%3.png").arg(out, u).arg(tab));
            }
            w.tabs()->setCurrentIndex(0);
            for (int row : {1, 2}) {
                child<QTableWidget>(w, "flxSetups")->setCurrentCell(row, 0);
                settle();
                w.grab().save(QString("%1/editor-%2-setup%3.png").arg(out, u).arg(row));
            }
            // Calc and then Paste Setup are pressed, so the picture shows the form with whatever
            // warning these leave over it.
            child<QPushButton>(w, "cmdCalc")->click();
            child<QPushButton>(w, "cmdPasteSetup")->click();
            settle();
            w.grab().save(QString("%1/editor-%2-calc-warning.png").arg(out, u));
            w.reject();
        }
        FlowTest test = LiftTest();
        TestSetupPickWindow d(app, test, 0);
        d.show();
        settle();
        for (int tab = 0; tab < d.tabs()->count(); ++tab) {
            d.tabs()->setCurrentIndex(tab);
            settle();
            d.grab().save(QString("%1/details-%2-tab%3.png").arg(out, u).arg(tab));
        }
        // Opens the chooser for the master head list, takes its picture, and leaves the chooser
        // with Cancel before closing the details.
        d.copyToMasterHeads();
        settle();
        d.grab().save(QString("%1/chooser-%2-heads.png").arg(out, u));
        d.chooserCancel();
        d.reject();
    }
}

}  // namespace
