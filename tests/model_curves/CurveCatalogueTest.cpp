// Curve codes, names, list entries, scales and display forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Curves.h"

using namespace brantel;

// Head positions 1 to 6 keep their number, 7 to 34 add 1 (so code 7 is skipped), 35 to 38 become
// 74 to 77, and 39 and 40 become 36 and 37. Carburetor positions add 37, so 1 gives 38 and 28
// gives 65. Position 0, and any position past the end, gives 0.
TEST(CurveCatalogue, CodeForPosition)
{
    struct C {
        int position;
        bool carb;
        int code;
    };
    for (const C& c : std::vector<C>{{1, false, 1},
                                     {6, false, 6},
                                     {7, false, 8},
                                     {18, false, 19},
                                     {19, false, 20},
                                     {34, false, 35},
                                     {35, false, 74},
                                     {38, false, 77},
                                     {39, false, 36},
                                     {40, false, 37},
                                     {0, false, 0},
                                     {41, false, 0},
                                     {1, true, 38},
                                     {4, true, 41},
                                     {28, true, 65},
                                     {0, true, 0},
                                     {29, true, 0}}) {
        EXPECT_EQ(CurveCodeForPosition(c.position, c.carb), c.code)
            << "position " << c.position << (c.carb ? " carburetor" : " head");
    }
}

// The head list has 38 entries, although CurveCodeForPosition also accepts positions 39 and 40.
// The name checked at position 29 is the "FUEL" passed as the third argument.
TEST(CurveCatalogue, ListsCarryNamesCodesAndDefaultColours)
{
    const auto head = MakeCurveList(false, 0, "FUEL");
    const auto carb = MakeCurveList(true);
    ASSERT_EQ(head.size(), 38u);
    ASSERT_EQ(carb.size(), 28u);

    struct N {
        int position;
        const char* name;
    };
    for (const N& n : std::vector<N>{
             {1, "LIFT"},         {2, "ACFM"},         {3, "CCFM"},         {4, "DEPRESSION"},     {5, "ACTUAL DEPR"},
             {6, "SWIRL"},        {7, "VELOCITY 1"},   {18, "VELOCITY 12"}, {19, "POTENTIAL CFM"}, {20, "VALVE COEFF"},
             {21, "A1 COEFF"},    {24, "A4 COEFF"},    {25, "A1 VELOCITY"}, {28, "A4 VELOCITY"},   {29, "FUEL"},
             {30, "TEMP 1"},      {31, "TEMP 2"},      {32, "CFM DIF"},     {33, "PERCENT DIF"},   {34, "PERCENT OF"},
             {35, "TUMBLE LEFT"}, {38, "TUMBLE TOTAL"}}) {
        EXPECT_EQ(head[n.position - 1].Name, n.name) << "head position " << n.position;
    }
    for (const N& n : std::vector<N>{{1, "TOTAL CFM"},
                                     {2, "TOTAL CFM DIF"},
                                     {3, "TOTAL PERCENT DIF"},
                                     {4, "EQUIVALENT JET"},
                                     {5, "LF/F CFM"},
                                     {6, "LR/R CFM"},
                                     {7, "RF CFM"},
                                     {8, "RR CFM"},
                                     {9, "LF/F DEPRESSION"},
                                     {13, "LF/F ACTUAL DEPR"},
                                     {20, "RR BOOSTER"},
                                     {21, "LF/F CFM DIF"},
                                     {24, "RR CFM DIF"},
                                     {25, "LF/F PERCENT DIF"},
                                     {28, "RR PERCENT DIF"}}) {
        EXPECT_EQ(carb[n.position - 1].Name, n.name) << "carburetor position " << n.position;
    }
    // Each head entry's code agrees with CurveCodeForPosition, and each entry starts untagged.
    for (int p = 1; p <= 38; ++p) {
        EXPECT_EQ(head[p - 1].Code, CurveCodeForPosition(p, false));
        EXPECT_FALSE(head[p - 1].Tag);
    }
    // Colour n = position mod 7, red in the lowest byte.
    EXPECT_EQ(head[6].Color, 0x000000u);  // position 7
    // Position 1 puts 0x80 in the highest byte, which is blue when red is the lowest.
    EXPECT_EQ(head[0].Color, 0x800000u);  // dark blue
    EXPECT_EQ(head[2].Color, 0x808000u);  // position 3: dark cyan
    EXPECT_EQ(head[3].Color, 0x000080u);  // position 4: dark red
    // Position 14 gives remainder 0, so its colour is DefaultCurveColour(0), the same as position
    // 7.
    EXPECT_EQ(head[13].Color, DefaultCurveColour(0));
    // Carburetor position 6 gives remainder 6, with 0x80 in the red and green bytes.
    EXPECT_EQ(carb[5].Color, 0x008080u);  // dark yellow
}

// Unit system 3 gives l/s, 2 gives CMM and 0 restores CFM. The checked names built from the flow
// unit change, while the head "CFM DIF" and carburetor "LF/F CFM" stay as they are. The calls act
// on the same lists, so each rename starts from the names the previous one left.
TEST(CurveCatalogue, RenameFlowCurvesFollowsTheUnitSystem)
{
    auto head = MakeCurveList(false);
    auto carb = MakeCurveList(true);
    RenameFlowCurves(head, carb, 3);
    EXPECT_EQ(head[1].Name, "Al/s");
    EXPECT_EQ(head[2].Name, "Cl/s");
    EXPECT_EQ(head[18].Name, "POTENTIAL l/s");
    EXPECT_EQ(carb[0].Name, "TOTAL l/s");
    EXPECT_EQ(carb[1].Name, "TOTAL l/s DIF");
    EXPECT_EQ(carb[20].Name, "LF/F l/s DIF");
    EXPECT_EQ(carb[23].Name, "RR l/s DIF");
    // Fixed names stay.
    EXPECT_EQ(head[31].Name, "CFM DIF");
    EXPECT_EQ(carb[4].Name, "LF/F CFM");
    RenameFlowCurves(head, carb, 2);
    EXPECT_EQ(head[18].Name, "POTENTIAL CMM");
    RenameFlowCurves(head, carb, 0);
    EXPECT_EQ(carb[20].Name, "LF/F CFM DIF");
    // Short lists are renamed as far as they go.
    std::vector<CurveListEntry> shortHead(2), emptyCarb;
    RenameFlowCurves(shortHead, emptyCarb, 2);
    EXPECT_EQ(shortHead[1].Name, "ACMM");
}

// Scale numbers per curve code, without and with mercury units. Among these codes only 46 and 53
// differ, 4 against 5, and unknown code 99 gets 0.
TEST(CurveCatalogue, Scales)
{
    struct S {
        int code;
        int scale;
        int mercuryScale;
    };
    for (const S& s :
         std::vector<S>{{1, 8, 8},    {3, 1, 1},    {4, 6, 6},  {6, 5, 5},    {7, 11, 11},  {8, 9, 9},  {20, 1, 1},
                        {21, 10, 10}, {25, 10, 10}, {29, 9, 9}, {30, 13, 13}, {31, 12, 12}, {33, 2, 2}, {34, 3, 3},
                        {35, 4, 4},   {36, 0, 0},   {77, 5, 5}, {38, 1, 1},   {41, 7, 7},   {46, 4, 5}, {53, 4, 5},
                        {54, 6, 6},   {58, 2, 2},   {65, 3, 3}, {66, 0, 0},   {73, 0, 0},   {99, 0, 0}}) {
        EXPECT_EQ(CurveScale(s.code, false), s.scale) << "code " << s.code;
        EXPECT_EQ(CurveScale(s.code, true), s.mercuryScale) << "code " << s.code;
    }
}

TEST(CurveCatalogue, DisplayConversionAndFormat)
{
    // The first argument picks the unit system, and true turns on mercury depressions.
    const UnitSettings english(0), cmm(2), metric(1), mercury(0, true);
    struct D {
        int code;
        bool carb;
        UnitSettings u;
        float value;
        float shown;
        std::string text;
    };
    for (const D& d : std::vector<D>{
             {3, false, english, 200, 200, "  200.0"},
             {3, false, cmm, 100, 2.8317f, "  2.832"},
             {1, false, metric, 0.5f, 12.7f, "  12.70"},
             {4, false, mercury, 20.4f, 20.4f, " 20.40"},   // head depression ignores mercury
             {4, true, mercury, 20.4f, 1.5004f, " 1.500"},  // carburetor depression in mercury
             {46, true, mercury, 20.4f, 1.5004f, " 1.500"},
             {7, false, mercury, 20.4f, 1.5004f, " 1.500"},
             {31, false, metric, 212, 100, "100.0"},
             {21, false, metric, 0.5f, 0.5f, " 0.500"},
             {6, false, english, 12.4f, 12.4f, "  12"},
             {36, false, english, -2, -2, "E2"},
             {36, false, english, 3, 3, "I3"},
             {66, true, english, 1, 1, "I1"},
             {41, true, english, 0.0714f, 0.0714f, "  0.071"},
             {99, false, cmm, 5, 5, ""},
         }) {
        SCOPED_TRACE(testing::Message() << "code " << d.code);
        EXPECT_NEAR(CurveValueToDisplay(d.value, d.code, d.carb, d.u), d.shown, 1e-3);
        EXPECT_EQ(FormatCurveValue(d.value, d.code, d.carb, d.u), d.text);
    }
}
