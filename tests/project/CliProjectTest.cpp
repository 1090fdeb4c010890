// brantel-cli project defaults and project show, end to end.
#include "platform/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// stdout and stderr together: a bad-argument message must be the only line.
std::string run(const std::string& args, int& rc)
{
    const auto r = brantel::test::RunCli(args, brantel::test::CliStreams::Merged);
    rc = r.code;
    return r.out;
}

}  // namespace

// The project file of every setting at its default, byte for byte as
// committed: a changed default, key or section order shows here.
TEST(CliProject, DefaultsMatchTheGoldenFile)
{
    brantel::test::TempDir tmp("brantel-cliprj");
    int rc = 0;
    const std::string prj = tmp.file("D.PRJ");
    run("project defaults '" + prj + "' --data-root '" + tmp.dir.string() + "'", rc);
    ASSERT_EQ(rc, 0);
    const std::string written = brantel::test::ReadFile(prj);
    EXPECT_EQ(brantel::test::Golden("project-defaults.PRJ", written), written);
}

TEST(CliProject, DefaultsThenShow)
{
    brantel::test::TempDir tmp("brantel-cliprj");
    const fs::path& dir = tmp.dir;
    int rc = 0;
    const std::string prj = (dir / "D.PRJ").string();
    run("project defaults '" + prj + "' --data-root '" + dir.string() + "'", rc);
    ASSERT_EQ(rc, 0);
    // Change two settings by hand, one of them out of range.
    std::string text = brantel::test::ReadFile(prj);
    text.replace(text.find("[WINDOWS]\n"), 10, "[WINDOWS]\nFontSz = 5\nGLay = 11\n");
    brantel::test::WriteFile(prj, text);
    std::string out = run("project show '" + prj + "' --data-root '" + dir.string() + "'", rc);
    ASSERT_EQ(rc, 0) << out;
    auto v = brantel::json::parse(out);
    const auto* windows = v.find("Settings")->find("WINDOWS");
    EXPECT_EQ(windows->find("FontSz")->asNumber(), 9);
    EXPECT_EQ(windows->find("GLay")->asNumber(), 1);
    EXPECT_EQ(v.find("Settings")->find("G SCALES")->find("Cfm Scale Left")->asNumber(), 0);
    EXPECT_TRUE(v.find("LoadedTests")->find("Head")->asArray().empty());

    run("project show '" + (dir / "missing.PRJ").string() + "'", rc);
    EXPECT_EQ(rc, 1);

    // Bad arguments: one line on stderr, exit 2; a misspelt option is not ignored.
    for (const std::string& bad : std::vector<std::string>{
             "project show", "project defaults", "project show '" + prj + "' --data-rot '" + dir.string() + "'",
             "project defaults '" + prj + "' extra"}) {
        out = run(bad, rc);
        EXPECT_EQ(rc, 2) << bad;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << bad << ": " << out;
    }
}
