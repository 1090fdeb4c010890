// The intake / exhaust report: the corrected flow of up to two intake and two
// exhaust tests at twelve lifts, with their changes and the exhaust's share
// of the intake.
#include <optional>

#include "model/Curves.h"
#include "reports/TestReports.h"

namespace brantel {

namespace {

// Slot order matches the project ids in FindTests and indexes IETests and the flow arrays.
enum Slot { I1 = 0, I2, E1, E2 };

// One column: its three heading pieces (top, middle, dashes).
struct Piece {
    const char* Top;
    const char* Middle;
    const char* Dashes;
};

// The heading piece widths must equal the widths RowFigures uses: lift 6, Int flows 8, Exh 1 flow
// 9, Exh 2 flow 8, percent change 9, flow changes 8, percent-of 8.
constexpr Piece kStart = {"      ", "  Lift", " -----"};
constexpr Piece kFlow[4] = {{"   Int 1", "   Flow ", "  ------"},
                            {"   Int 2", "   Flow ", "  ------"},
                            {"    Exh 1", "    Flow ", "   ------"},
                            {"   Exh 2", "   Flow ", "  ------"}};
constexpr Piece kPercentChange = {"  Percent", "   Change", "  -------"};
constexpr Piece kIntakeFlowChange = {"  I Flow", "  Change", "  ------"};
constexpr Piece kExhaustFlowChange = {"  E Flow", "  Change", "  ------"};
constexpr Piece kPercentOf[2] = {{"   % of ", "   Int 1", "  ------"}, {"   % of ", "   Int 2", "  ------"}};

// Which columns the report has, in their order.
struct Columns {
    bool Flow[4] = {};
    bool IntakePercent = false, IntakeChange = false, ExhaustPercent = false, ExhaustChange = false;
    bool PercentOf[2] = {};
};

// With I1, I2 and E1 loaded and every switch on, both intake changes and "% of Int 1" appear,
// while the exhaust changes and "% of Int 2" do not, since they need E2.
Columns ChooseColumns(const ReportBuilder& b)
{
    const auto& col = b.State().Prj.IER_Col;
    Columns c;
    for (int s = 0; s < 4; ++s) c.Flow[s] = b.IETests[s] != nullptr;
    const bool intakes = c.Flow[I1] && c.Flow[I2], exhausts = c.Flow[E1] && c.Flow[E2];
    c.IntakePercent = col[1] && intakes;
    c.IntakeChange = col[2] && intakes;
    c.ExhaustPercent = col[3] && exhausts;
    c.ExhaustChange = col[4] && exhausts;
    c.PercentOf[0] = col[5] && c.Flow[I1] && c.Flow[E1];
    c.PercentOf[1] = col[6] && c.Flow[I2] && c.Flow[E2];
    return c;
}

// The pieces of the columns present, in order.
std::vector<Piece> Pieces(const Columns& c)
{
    // This order must match the order in which RowFigures appends its fields, or the headings
    // drift off their figures.
    std::vector<Piece> p{kStart};
    if (c.Flow[I1]) p.push_back(kFlow[I1]);
    if (c.Flow[I2]) p.push_back(kFlow[I2]);
    if (c.IntakePercent) p.push_back(kPercentChange);
    if (c.IntakeChange) p.push_back(kIntakeFlowChange);
    if (c.Flow[E1]) p.push_back(kFlow[E1]);
    if (c.Flow[E2]) p.push_back(kFlow[E2]);
    if (c.ExhaustPercent) p.push_back(kPercentChange);
    if (c.ExhaustChange) p.push_back(kExhaustFlowChange);
    if (c.PercentOf[0]) p.push_back(kPercentOf[0]);
    if (c.PercentOf[1]) p.push_back(kPercentOf[1]);
    return p;
}

std::optional<float> BothAbove0(const std::optional<float> (&flow)[4], int a, int b)
{
    // Callers only test whether a value is present. A missing flow or one at or below 0 suppresses
    // a change, which also keeps the first flow out of a division by zero.
    if (!flow[a] || !flow[b] || *flow[a] <= 0 || *flow[b] <= 0) return std::nullopt;
    return 0.0f;
}

std::string Percent(double v, int width) { return RightAlign(Trim(FormatNumber(float(v), 1, 2)), width); }

// The figures of one lift after the lift itself ("" when none).
std::string RowFigures(const ReportBuilder& b, const Columns& c, float lift)
{
    const UnitSettings u = b.Units();
    std::optional<float> flow[4];
    // A slot without a test keeps an empty optional and prints blanks.
    for (int s = 0; s < 4; ++s)
        if (b.IETests[s]) flow[s] = FDataVal(*b.IETests[s], lift, XMode::Lift, 3, b.State().References());
    auto flowText = [&](std::optional<double> v, int width) {
        return v ? RightAlign(Trim(FormatFlow(float(*v), 1, 1, u)), width) : std::string(size_t(width), ' ');
    };
    auto change = [&](int a, int z, bool percent, int width) {
        if (!BothAbove0(flow, a, z)) return std::string(size_t(width), ' ');
        const double first = *flow[a], second = *flow[z];
        // With first 200 and second 210, the percent change is 100 * 10 / 200 = 5 and the flow
        // change is 10.
        return percent ? Percent(100 * (second - first) / first, width) : flowText(second - first, width);
    };
    std::string line;
    for (int s : {I1, I2}) {
        if (c.Flow[s]) line += flowText(flow[s], 8);
    }
    if (c.IntakePercent) line += change(I1, I2, true, 9);
    if (c.IntakeChange) line += change(I1, I2, false, 8);
    if (c.Flow[E1]) line += flowText(flow[E1], 9);
    if (c.Flow[E2]) line += flowText(flow[E2], 8);
    if (c.ExhaustPercent) line += change(E1, E2, true, 9);
    if (c.ExhaustChange) line += change(E1, E2, false, 8);
    for (int k = 0; k < 2; ++k) {
        if (!c.PercentOf[k]) continue;
        const int in = k == 0 ? I1 : I2, ex = k == 0 ? E1 : E2;
        // With intake 200 and exhaust 150, the share is 100 * 150 / 200 = 75.
        line += BothAbove0(flow, in, ex) ? Percent(100.0 * *flow[ex] / *flow[in], 8) : std::string(8, ' ');
    }
    return line;
}

void FindTests(ReportBuilder& b)
{
    const Settings& p = b.State().Prj;
    const std::int32_t ids[4] = {p.IER_I1, p.IER_I2, p.IER_E1, p.IER_E2};
    for (int s = 0; s < 4; ++s) {
        // Each slot is cleared first, so an id matching no loaded test leaves it empty, and a
        // negative id never matches.
        b.IETests[s] = nullptr;
        for (const TestPtr& t : b.State().LoadedHeadTests)
            if (ids[s] >= 0 && t->TestID == ids[s]) b.IETests[s] = t;  // the last match wins
    }
}

}  // namespace

bool IE_Report(ReportBuilder& b, const std::string& comment)
{
    b.ReportCode = kReportIntakeExhaust;
    b.Carb = false;
    // The slots must be filled before the columns are chosen and before the legend lists them.
    FindTests(b);
    const Columns c = ChooseColumns(b);
    // This sets the widths and page length that the headings below use.
    b.GetPrinterConfig();
    b.CustomerHeading();
    b.MakeReportTitle();
    b.AddTestLegend(false, LegendTests::IntakeExhaust);
    b.AddRule();
    std::string top, middle, dashes;
    for (const Piece& p : Pieces(c)) {
        top += p.Top;
        middle += p.Middle;
        dashes += p.Dashes;
    }
    // The top heading row is blank only when no column besides the lift is present.
    if (!Trim(top).empty()) b.AddLine(top);
    b.AddLine(middle);
    b.AddLine(dashes);
    // Lifts 1 to 12 are read from IER_Lft at those indices, and a lift of 0 or less is skipped.
    for (int i = 1; i <= 12; ++i) {
        const float lift = b.State().Prj.IER_Lft[size_t(i)];
        if (lift <= 0) continue;
        const std::string figures = RowFigures(b, c, lift);
        // A row is kept for its figures; blanks standing for missing ones do
        // not count.
        if (Trim(figures).empty()) continue;
        b.NewPageIfNeeded(1);
        b.AddLine(RightAlign(Trim(FormatLift(lift, 1, 3, b.Units())), 6) + figures);
    }
    b.Finish(comment);
    return true;
}

}  // namespace brantel
