// The Project menu's commands with a scripted file dialog.
#include "app/Wiring.h"
#include "platform/Messages.h"
#include "shell/FileNameDialog.h"
#include "shell/ProjectCommands.h"
#include "shell/ProjectFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Each test installs the scripted dialog as the file-dialog backend and puts the previous one back
// afterwards, and starts from settings at their defaults with Brantel.PRJ as the active project in
// a temporary data folder.
class ProjectCommandsTest : public ::testing::Test {
protected:
    test::TempDir tmp{"brantel-prjcmd"};
    fs::path dir = tmp.dir;
    CapturingMessages messages;
    ScopedMessages guard{messages};
    ScriptedFileDialog dialog;
    FileDialogBackend* previous = nullptr;
    AppState s;
    StartupHooks hooks = DefaultStartupHooks();

    void SetUp() override
    {
        // SetFileDialogBackend returns the backend it replaces, which TearDown puts back.
        previous = SetFileDialogBackend(&dialog);
        s.DataRoot = dir.string() + "/";
        s.HeadCurves = MakeCurveList(false);
        s.CarbCurves = MakeCurveList(true);
        DefaultIniValues(s);
        s.ProjectFilePath = (dir / "Brantel.PRJ").string();
        hooks.RetrieveCurrentTestCondition = nullptr;
    }
    void TearDown() override { SetFileDialogBackend(previous); }
};

}  // namespace

TEST_F(ProjectCommandsTest, SaveAsWritesTheNewFileAndMakesItActive)
{
    s.Prj.GridTh = 6;
    // A name without extension gets ".PRJ", and the dialog opens on the active project's path.
    dialog.Answers = {(dir / "Other").string()};
    EXPECT_TRUE(SaveProjectAsCommand(s));
    EXPECT_EQ(s.ProjectFilePath, (dir / "Other.PRJ").string());
    EXPECT_TRUE(fs::exists(dir / "Other.PRJ"));
    EXPECT_EQ(dialog.Requests.at(0).InitialName, (dir / "Brantel.PRJ").string());

    // A cancelled Save As returns false and keeps the active project as it was.
    dialog.Answers = {std::nullopt};
    EXPECT_FALSE(SaveProjectAsCommand(s));
    EXPECT_EQ(s.ProjectFilePath, (dir / "Other.PRJ").string());
}

TEST_F(ProjectCommandsTest, OpenReadsAChosenProjectAndKeepsEverythingForAForeignOne)
{
    s.Prj.GridTh = 6;
    ASSERT_TRUE(SaveProjectCommand(s));
    std::ofstream(dir / "Foreign.PRJ") << "[ID]\nPurpose = Spreadsheet\n[GRAPH]\nGridTh = 9\n";
    std::ofstream(dir / "Good.PRJ") << "[ID]\nPurpose = Corvex Project File\n[GRAPH]\nGridTh = 4\n";

    // No at the save-changes question, then a file whose Purpose is not the project one: it is
    // refused, so the path and GridTh 6 stay.
    messages.Answers = {MessageAnswer::No};
    dialog.Answers = {(dir / "Foreign.PRJ").string()};
    EXPECT_FALSE(OpenProjectCommand(s, hooks));
    EXPECT_EQ(messages.Shown.at(0).Text, "Save changes to " + (dir / "Brantel.PRJ").string());
    EXPECT_EQ(s.ProjectFilePath, (dir / "Brantel.PRJ").string());
    EXPECT_EQ(s.Prj.GridTh, 6);

    // Cancel at the save-changes question ends the command before the dialog, so its scripted
    // answer stays unused.
    messages.Answers = {MessageAnswer::Cancel};
    dialog.Answers = {(dir / "Good.PRJ").string()};
    EXPECT_FALSE(OpenProjectCommand(s, hooks));
    EXPECT_EQ(dialog.Answers.size(), 1u);  // the dialog never opened

    // Yes saves the current project, then the answer left from the cancelled attempt opens
    // Good.PRJ.
    messages.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(OpenProjectCommand(s, hooks));
    EXPECT_EQ(s.ProjectFilePath, (dir / "Good.PRJ").string());
    EXPECT_EQ(s.Prj.GridTh, 4);
}
