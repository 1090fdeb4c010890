// The live printout: the printed table's column widths, the carburetor
// curves following their boxes, the delay limits and the text-file sink.
#include "acquisition/LivePrintout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace brantel;

// Each column is three wider than its widest text, right-aligned. LIFT's widest text is 5 long, so
// it is 8 wide; CCFM's is "123.456", 7 long, so it is 10. Each dash row is as long as its column's
// widest text.
TEST(LivePrintout, ColumnsAreTheirWidestTextPlusThreeRightAligned)
{
    // Each inner vector is one column: its header, then its values down the rows.
    const std::vector<std::vector<std::string>> body = {{"LIFT", "0.100", "0.200"}, {"CCFM", "123.456", "7.5"}};
    const auto lines = RealtimeTableLines(body);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "    LIFT      CCFM");
    EXPECT_EQ(lines[1], "   -----   -------");
    EXPECT_EQ(lines[2], "   0.100   123.456");
    EXPECT_EQ(lines[3], "   0.200       7.5");
    const auto all = RealtimePrintoutLines("TEST 1", body, "note");
    // The underline row spans the whole table, 8 + 10 = 18.
    EXPECT_EQ(all[1], std::string(18, '_'));
    EXPECT_EQ(all.back(), "note");
    // An empty body gives no lines at all, not even a header.
    EXPECT_TRUE(RealtimeTableLines({}).empty());
}

TEST(LivePrintout, CarburetorCurvesFollowTheirBoxes)
{
    // One flag per box, 78 in all; unchecking index 3 must also clear the carburetor curves that
    // depend on it.
    std::array<bool, 78> p{};
    p.fill(true);
    p[3] = false;  // "CCFM" unchecked
    ApplyPrintoutSelection(p);
    // Only the curves tied to that box are cleared; the others keep their ticks.
    for (int c : {38, 42, 43, 44, 45}) EXPECT_FALSE(p[size_t(c)]) << c;
    for (int c : {46, 50, 55, 66, 70}) EXPECT_TRUE(p[size_t(c)]) << c;
    p[54] = false;
    ApplyPrintoutSelection(p);
    for (int c : {55, 56, 57}) EXPECT_FALSE(p[size_t(c)]) << c;
    EXPECT_EQ(PrintoutChannels().size(), 28u);
}

TEST(LivePrintout, DelayFromZeroToThreeSeconds)
{
    // Both ends, 0 and 3 seconds, are accepted.
    for (double v : {0.0, 0.4, 3.0}) EXPECT_TRUE(PrintDelayAccepted(v)) << v;
    for (double v : {-0.1, 3.5}) EXPECT_FALSE(PrintDelayAccepted(v)) << v;
}

TEST(LivePrintout, TextFileSinkWritesTheLines)
{
    const std::string path = ::testing::TempDir() + "live-printout.txt";
    TextFilePrintSink sink(path);
    ASSERT_TRUE(sink.Print({"a", "b"}));
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The file is read in binary, so the CRLF after each line is what the sink wrote, on any
    // platform.
    EXPECT_EQ(s.str(), "a\r\nb\r\n");
    std::remove(path.c_str());
    // A path that cannot be opened makes Print return false.
    EXPECT_FALSE(TextFilePrintSink("/nonexistent-dir/x.txt").Print({"a"}));
}
