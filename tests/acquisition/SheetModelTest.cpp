// The sheet control on its own: typing, finishing and cancelling entries,
// the entry checks, Tab and Enter along a row, column moves and tags.
#include "acquisition/SheetModel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Typing.h"

using namespace brantel;
using brantel::test::Type;

namespace {

// Four data columns: 1 number (editable), 2 read-only, 3 number (editable,
// passed over by Enter), 4 letter YN (editable).
struct Grid {
    SheetModel s;
    std::vector<std::pair<int, int>> changes;
    Grid()
    {
        s.SetColCount(5);
        s.SetRowCount(6);
        s.SetColEditable(1, true);
        s.SetColFormat(1, "#0.00");
        s.SetColEditable(3, true);
        s.SetColSkipOnEnter(3, true);
        s.SetColEditable(4, true);
        s.SetColEntryKind(4, EntryKind::Letter);
        s.SetColFormat(4, "YyNn");
        s.DataChange = [this](int row, int col) { changes.push_back({row, col}); };
        s.SetRow(1);
        s.SetCol(1);
    }
};

}  // namespace

TEST(SheetModel, TypingReplacesAndOnlyAFinishedEntryRaisesDataChange)
{
    Grid g;
    g.s.SetCellText(1, 1, "9.99");
    Type(g.s, "12");
    EXPECT_TRUE(g.s.Editing());
    EXPECT_EQ(g.s.CellText(1, 1), "9.99");  // nothing until the entry ends
    EXPECT_TRUE(g.changes.empty());
    Type(g.s, "\x1b");  // Escape: the old text stays
    EXPECT_EQ(g.s.CellText(1, 1), "9.99");
    EXPECT_TRUE(g.changes.empty());

    Type(g.s, "1,5\t");  // a decimal comma is taken as a point
    EXPECT_EQ(g.s.CellText(1, 1), "1.5");
    ASSERT_EQ(g.changes.size(), 1u);
    EXPECT_EQ(g.changes[0], std::make_pair(1, 1));
    EXPECT_EQ(g.s.Col(), 3);  // Tab passes the read-only column
}

TEST(SheetModel, F2EditsTheTextInPlaceAndARefusedEntryKeepsTheEditor)
{
    Grid g;
    g.s.SetCellText(1, 1, "2.5");
    Type(g.s, "\x02");
    EXPECT_EQ(g.s.EditText(), "2.5");
    EXPECT_TRUE(g.s.EditMode());
    EXPECT_FALSE(g.s.HandleKey(SheetKey::Left));  // the caret's, not the cursor's
    g.s.SetEditText("2.5.1");
    Type(g.s, "\n");
    EXPECT_TRUE(g.s.Editing());  // not a number: refused
    EXPECT_EQ(g.s.Row(), 1);
    g.s.SetEditText("3");
    Type(g.s, "\n");
    EXPECT_FALSE(g.s.Editing());
    EXPECT_EQ(g.s.CellText(1, 1), "3");
}

TEST(SheetModel, EnterWalksTheRowThenTheNextRowAndArrowsReachEverything)
{
    Grid g;
    Type(g.s, "1\n");
    EXPECT_EQ(g.s.Col(), 4);  // passes column 2 (read-only) and 3 (not on Enter's path)
    Type(g.s, "x");           // not a letter of the column
    EXPECT_FALSE(g.s.Editing());
    Type(g.s, "Y\n");
    EXPECT_EQ(g.s.Row(), 2);
    EXPECT_EQ(g.s.Col(), 1);
    g.s.HandleKey(SheetKey::Right);
    EXPECT_EQ(g.s.Col(), 2);  // arrows stop on read-only cells
    EXPECT_FALSE(g.s.TypeText("5"));
    g.s.EnterAsDownArrow = true;
    g.s.HandleKey(SheetKey::Enter);
    EXPECT_EQ(g.s.Row(), 3);
    g.s.HandleKey(SheetKey::PageDown);
    EXPECT_EQ(g.s.Row(), 5);  // clamped to the last row
}

TEST(SheetModel, CellChangeMayRedirectTheMove)
{
    Grid g;
    std::vector<std::array<int, 4>> seen;
    g.s.CellChange = [&](int orow, int ocol, int nrow, int ncol) {
        seen.push_back({orow, ocol, nrow, ncol});
        if (nrow > 2) g.s.SetRow(2);
    };
    g.s.MoveCursor(4, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::array<int, 4>{1, 1, 4, 1}));
    EXPECT_EQ(g.s.Row(), 2);
}

TEST(SheetModel, ColumnMoveCarriesCellsAndTheCallersOrderFollows)
{
    Grid g;
    for (int c = 1; c <= 4; ++c) g.s.SetCellText(c, 0, "T" + std::to_string(c));
    std::array<int, 5> order{0, 1, 2, 3, 4};  // logical -> display
    g.s.ColumnMove = [&](int from, int to) { SheetModel::ApplyColumnMove(order, from, to); };
    g.s.MoveColumn(1, 3);
    EXPECT_EQ(g.s.CellText(3, 0), "T1");
    EXPECT_EQ(g.s.CellText(1, 0), "T2");
    EXPECT_TRUE(g.s.ColEditable(3));
    EXPECT_EQ(order, (std::array<int, 5>{0, 3, 1, 2, 4}));
    g.s.MoveColumn(4, 1);
    EXPECT_EQ(g.s.CellText(1, 0), "T4");
    EXPECT_EQ(order, (std::array<int, 5>{0, 4, 2, 3, 1}));
}

TEST(SheetModel, TagOfTheTitleRowTogglesEveryRow)
{
    Grid g;
    g.s.SetTagColumn(0);
    std::vector<std::pair<int, bool>> tags;
    g.s.TagChange = [&](int row, bool on) { tags.push_back({row, on}); };
    g.s.Click(3, 0, false);
    g.s.Click(0, 0, false);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], std::make_pair(3, true));
    EXPECT_EQ(tags[1], std::make_pair(0, true));
    for (int r = 1; r < g.s.RowCount(); ++r) EXPECT_TRUE(g.s.RowTag(r));
}

TEST(SheetModel, FormatsFollowThePattern)
{
    EXPECT_EQ(SheetModel::FormatValue(2.675, "#0.00"), "2.68");
    EXPECT_EQ(SheetModel::FormatValue(0.05, "#0.0000"), "0.0500");
    EXPECT_EQ(SheetModel::FormatValue(-3.5, "#0"), "-4");
    EXPECT_EQ(SheetModel::FormatValue(12.5, ""), "12.5");
}
