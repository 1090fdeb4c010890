// The search window on a seeded database: the first search, the panels,
// tagging and the action button. With BRANTEL_SCREENSHOTS set to a folder
// the window is saved there as pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "database/DBTestData.h"
#include "platform/Messages.h"
#include "selection/ui/frmFindTests.h"
#include "selection/ui/frmSpreadEdit.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/Settings.h"
#include "support/SearchSeed.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

// Returns before grabbing anything when the variable is unset, so ordinary runs write no files;
// otherwise the picture is named after the given name with .png added.
void Snap(QWidget& w, const char* name)
{
    const char* dir = std::getenv("BRANTEL_SCREENSHOTS");
    if (!dir) return;
    w.grab().save(QString(dir) + "/" + name + ".png");
}

}  // namespace

TEST(FindTestsWindow, SearchPanelsAndDelete)
{
    test::TempDir tmp("brantel-findwin");
    AppState state;
    StandaloneSettings defaults;
    ApplyKeyDefaults(defaults.Scope());
    state.Prj = defaults.Prj;
    state.TestDatabasePath = tmp.file("BN Tests.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
    {
        sqlite::Database db(state.TestDatabasePath);
        test::SeedTest(db, {5, "ALPHA", "Edelbrock", "2026-03-01", true, 200, 250, "", 0, "", 1});
        test::SeedTest(db, {6, "CARB1", "Holley", "2026-03-02", false, 600, 650, "", 0, "", 1});
        test::SeedTest(db, {10, "KEYED", "Dart", "2026-03-05", false, 100, 110, "", 0, "", 1});
        // These notes are looked for later in the window's notes box.
        db.exec("UPDATE TblTest SET Notes = 'Ported by hand, 2.02 intake valve.' WHERE ID = 1");
    }
    // Messages raised while the window runs go to the capturing object for as long as the scoped
    // guard lives.
    CapturingMessages messages;
    ScopedMessages scoped(messages);

    frmFindTests w(state, FindMode::Delete);
    w.show();
    // Processing pending events lets the shown window settle before its title, list and button are
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), "Delete Tests");
    EXPECT_EQ(w.ActionButton()->text(), "Delete");
    EXPECT_EQ(w.Logic().List().RowCount(), 4);
    // No row is tagged yet, so the action button starts disabled; tagging a row later enables it.
    EXPECT_FALSE(w.ActionButton()->isEnabled());
    EXPECT_NE(w.NotesBox()->toPlainText().indexOf("Ported by hand"), -1);
    Snap(w, "find-list");

    // Panel 1 holds the filter combos: the relation combo offers four choices for Manufacturer and
    // three after the field moves to Average CFM.
    w.ShowPanel(1);
    QApplication::processEvents();
    EXPECT_EQ(w.Panels()->currentIndex(), 1);
    auto* field = w.findChild<QComboBox*>("cmbField0");
    auto* relation = w.findChild<QComboBox*>("cmbRelation0");
    ASSERT_TRUE(field && relation);
    EXPECT_EQ(relation->count(), 4) << "Manufacturer offers \"includes\"";
    field->setCurrentIndex(4);  // Average CFM
    EXPECT_EQ(relation->count(), 3);
    Snap(w, "find-filter");
    w.findChild<QComboBox*>("cmbTestType")->setCurrentIndex(6);  // Carburetor
    // PanelOK applies the filter, returns to panel 0 and searches again: only the two carburetor
    // tests remain, and the chosen type index is written to state.Prj.LdTKind.
    w.PanelOK();
    EXPECT_EQ(w.Panels()->currentIndex(), 0);
    EXPECT_EQ(w.Logic().List().RowCount(), 2);
    EXPECT_EQ(state.Prj.LdTKind, 6) << "the choice is kept in the settings";

    w.ShowPanel(3);
    w.findChild<QComboBox*>("cmbColumn4")->setCurrentIndex(8);  // Maximum CFM
    Snap(w, "find-columns");
    // Column choices changed on panel 3 are undone by PanelCancel, so column 4 is back at index 5.
    w.PanelCancel();
    EXPECT_EQ(w.findChild<QComboBox*>("cmbColumn4")->currentIndex(), 5) << "Cancel puts the choices back";

    // Row 1 is tagged and the change reported through TagChange, after which the action button is
    // enabled.
    w.Logic().List().SetRowTag(1, true);
    w.Logic().List().TagChange(1, true);
    EXPECT_TRUE(w.ActionButton()->isEnabled());
    // In delete mode the action deletes the tagged test and runs the search again, leaving one of
    // the two filtered rows.
    w.RunAction();
    EXPECT_EQ(w.Logic().List().RowCount(), 1) << "deleted and searched again";
    EXPECT_TRUE(w.isVisible()) << "the delete window stays open";
    ErrorTrace().Clear();
}

TEST(FindTestsWindow, EditModeOpensTheGrid)
{
    test::TempDir tmp("brantel-findedit");
    AppState state;
    StandaloneSettings defaults;
    ApplyKeyDefaults(defaults.Scope());
    state.Prj = defaults.Prj;
    state.TestDatabasePath = tmp.file("BN Tests.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
    {
        sqlite::Database db(state.TestDatabasePath);
        test::SeedTest(db, {5, "ALPHA", "Edelbrock", "2026-03-01", true, 200, 250, "", 0, "", 1});
        test::SeedTest(db, {6, "CARB1", "Holley", "2026-03-02", false, 600, 650, "", 0, "", 1});
    }
    CapturingMessages messages;
    ScopedMessages scoped(messages);
    // Made on the heap with WA_DeleteOnClose because OK in the grid closes this window, and Qt
    // then deletes it.
    auto* w = new frmFindTests(state, FindMode::Edit);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->Logic().List().SetRowTag(1, true);
    w->Logic().List().SetRowTag(2, true);
    w->RunAction();
    // The grid window is looked for as a child of the application object and then among top-level
    // widgets; a top-level match replaces the first result.
    auto* grid = qApp->findChild<frmSpreadEdit*>();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<frmSpreadEdit*>(top)) grid = g;
    ASSERT_NE(grid, nullptr);
    QApplication::processEvents();
    Snap(*grid, "spread-edit");
    EXPECT_EQ(grid->Logic().Grid().CellText(1, 2), "CARB1");
    EXPECT_TRUE(w->isVisible());
    grid->Logic().Grid().SetCellText(1, 2, "CARB2");
    // OK writes the edited cell back and closes both windows; the read-only query below then finds
    // CARB2 stored for ID 2.
    grid->OK();
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible()) << "OK closes the search window too";
    sqlite::Database db(state.TestDatabasePath, sqlite::OpenMode::ReadOnly);
    auto st = db.prepare("SELECT TestName FROM TblTest WHERE ID = 2");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.readText(0, ""), "CARB2");
    ErrorTrace().Clear();
}
