// The rules behind the report setup windows: definitions put within the
// windows' limits, Insert and Delete of X points, the printout heading and
// the intake / exhaust lifts in display units.
#include <gtest/gtest.h>

#include "reports/ReportSetupLogic.h"
#include "shell/ProjectFile.h"

namespace brantel {
namespace {

TEST(ReportSetupLogic, DefinitionsAreBroughtWithinLimits)
{
    AppState s;
    s.HeadCurves = MakeCurveList(false, 0);
    s.CarbCurves = MakeCurveList(true, 0);
    DefaultIniValues(s);
    ReportDefinitions defs = s.Prj.RepDefs;
    defs[RepHeadOne][0].Co = {-2, 41, 40, 3, 0, 0, 0, 0};
    defs[RepHeadData][0].Co = {-4, -3, -1, 0, 0, 0, 0, 0};
    defs[RepHeadData][0].XAx = 9;
    defs[RepCarbData][0].XAx = 1;
    defs[RepCarbArea][0].XAx = 6;
    std::array<int, kReportKinds> last{3, -1, 10, 9, 0, 0};
    CheckReportDefinitions(defs, last);
    EXPECT_EQ(defs[RepHeadOne][0].Co, (std::array<std::int32_t, 8>{0, 40, 40, 3, 0, 0, 0, 0}));
    EXPECT_EQ(defs[RepHeadData][0].Co, (std::array<std::int32_t, 8>{0, -3, -1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(defs[RepHeadData][0].XAx, 7);
    EXPECT_EQ(defs[RepCarbData][0].XAx, 7);
    EXPECT_EQ(defs[RepCarbArea][0].XAx, 6);
    EXPECT_EQ(last, (std::array<int, kReportKinds>{3, 0, 0, 9, 0, 0}));
    // The default carburetor columns are curve codes: they become their slots.
    EXPECT_EQ(defs[RepCarbOne][0].Co, (std::array<std::int32_t, 8>{1, 2, 3, 4, 17, 18, 19, 20}));
    const auto carb = ColumnChoices(RepCarbOne, s);
    EXPECT_EQ(carb[size_t(ChoiceIndex(carb, 1))].Text, "TOTAL CFM");
    const auto head = ColumnChoices(RepHeadData, s);
    EXPECT_EQ(head.front().Text, "Average");
    EXPECT_EQ(head.back().Text, "MANOMETER");
    EXPECT_EQ(head[size_t(ChoiceIndex(head, -2))].Text, "Total");
}

TEST(ReportSetupLogic, InsertAndDeleteMovePointsOrPairs)
{
    std::array<float, 24> p{};
    for (int i = 0; i < 24; ++i) p[size_t(i)] = float(i + 1);
    auto list = p;
    InsertXPoint(list, 2, false);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], 0);
    EXPECT_EQ(list[3], 3);
    EXPECT_EQ(list[23], 23);  // the 24th is dropped
    DeleteXPoint(list, 2, false);
    EXPECT_EQ(list[2], 3);
    EXPECT_EQ(list[23], 0);

    // The 5th box is the upper bound of pair 1: pair 1 (boxes 1 and 5)
    // empties and pairs 1..11 move one pair down.
    auto area = p;
    InsertXPoint(area, 4, true);
    EXPECT_EQ(area[0], 0);
    EXPECT_EQ(area[4], 0);
    EXPECT_EQ(area[1], 1);  // pair 2 holds old pair 1
    EXPECT_EQ(area[5], 5);
    EXPECT_EQ(area[8], 4);  // pair 5 (third row) holds old pair 4
    EXPECT_EQ(area[12], 8);
    EXPECT_EQ(area[19], 19);  // pair 12 holds old pair 11 (boxes 19, 23); old pair 12 is gone
    EXPECT_EQ(area[23], 23);
    DeleteXPoint(area, 0, true);
    EXPECT_EQ(area[0], 1);
    EXPECT_EQ(area[4], 5);
    EXPECT_EQ(area[19], 0);
    EXPECT_EQ(area[23], 0);
}

TEST(ReportSetupLogic, HeadingAndLiftsRoundTrip)
{
    for (const std::vector<std::string>& lines :
         std::vector<std::vector<std::string>>{{"Acme"}, {"Acme", "", "Heads"}, {""}, {}}) {
        EXPECT_EQ(HeadingLines(HeadingText(lines)), lines);
    }
    EXPECT_EQ(HeadingLines("a\nb"), (std::vector<std::string>{"a", "b"}));
    Settings prj;
    SetHeadingLines(prj, {});
    EXPECT_EQ(prj.HdLnes, -1);

    const UnitSettings metric(2);
    EXPECT_FLOAT_EQ(IELiftFromText("12.7", metric), 0.5f);
    EXPECT_EQ(IELiftText(0.5f, metric), "12.7");
    EXPECT_FLOAT_EQ(IELiftFromText("junk", 0), 0.0f);
    EXPECT_EQ(XPointsCaption(RepHeadArea, 3), " Lift/Diameter Ratios ");
    EXPECT_EQ(XPointsCaption(RepCarbData, 6), " Air Flows ");
}

}  // namespace
}  // namespace brantel
