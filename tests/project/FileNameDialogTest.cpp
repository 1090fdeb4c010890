// The file-name rules with a scripted dialog.
#include "model/Error.h"
#include "platform/Messages.h"
#include "shell/Beep.h"
#include "shell/FileNameDialog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, a message sink that records every message shown and
// supplies scripted replies, and a scripted file dialog; the tests fill Answers with the replies
// the dialog gives in turn, where std::nullopt means the user cancelled, and read Requests for
// what the dialog was asked to show each time.
class FileNameDialogTest : public ::testing::Test {
protected:
    test::TempDir tmp{"brantel-fnd"};
    fs::path dir = tmp.dir;
    CapturingMessages messages;
    // Declared after messages, so members are built in order: messages exists before guard
    // installs it, and guard is destroyed first, before messages goes away.
    ScopedMessages guard{messages};
    ScriptedFileDialog dialog;

    // Builds a path inside the test folder without touching the disk unless create is set.
    std::string file(const std::string& name, bool create = false)
    {
        std::string p = (dir / name).string();
        // The temporary stream writes one byte and is closed at the end of this statement, so the
        // file exists with content before the caller uses it.
        if (create) std::ofstream(p) << "x";
        return p;
    }
};

}  // namespace

TEST_F(FileNameDialogTest, CancelRestoresTheCallersPathExactly)
{
    // The blanks around the name are trimmed for the dialog's initial name, but a cancel must
    // leave the caller's string byte for byte as it was.
    std::string path = "  /some where/odd.PRJ ";
    bool cancelled = false;
    dialog.Answers = {std::nullopt};
    EXPECT_FALSE(GetFileName(kFileProjectOpen, cancelled, path, dialog));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(path, "  /some where/odd.PRJ ");
    ASSERT_EQ(dialog.Requests.size(), 1u);
    EXPECT_EQ(dialog.Requests[0].InitialName, "/some where/odd.PRJ");
    EXPECT_EQ(dialog.Requests[0].Title, "Select a Project File");
    EXPECT_FALSE(dialog.Requests[0].Save);
}

TEST_F(FileNameDialogTest, FolderPathOpensWithWildcardName)
{
    for (const char* folder : {"/data/PRJ/", "C:\\Brantel\\PRJ\\"}) {
        ScriptedFileDialog d;
        std::string path = folder;
        bool cancelled = false;
        GetFileName(kFileProjectSaveAs, cancelled, path, d);
        EXPECT_EQ(d.Requests.at(0).InitialName, std::string(folder) + "*.PRJ");
        EXPECT_TRUE(d.Requests.at(0).Save);
    }
}

// Four names refused for a report: two dots in the name, a file without write permission, a
// folder, and a name that starts with a dot; each gives one message and one beep, after which the
// second scripted answer is accepted.
TEST_F(FileNameDialogTest, UnusableNamesAreRefusedAndTheDialogShownAgain)
{
    const std::string readOnly = file("RO.TXT", true);
    fs::permissions(readOnly, fs::perms::owner_read);
    fs::create_directory(dir / "folder.TXT");
    const std::string good = file("GOOD.TXT");
    const std::string cases[] = {file("MY.TEST.TXT"), readOnly, (dir / "folder.TXT").string(), file(".hidden")};
    for (const std::string& bad : cases) {
        messages.Reset();
        ScriptedFileDialog d;
        d.Answers = {bad, good};
        std::string path;
        bool cancelled = true;
        // The beep counter is compared before and after, so beeps from earlier tests do not
        // matter.
        const int beeps = BeepCount();
        EXPECT_TRUE(GetFileName(kFileReport, cancelled, path, d)) << bad;
        EXPECT_EQ(path, good);
        EXPECT_EQ(d.Requests.size(), 2u);
        ASSERT_EQ(messages.Shown.size(), 1u) << bad;
        EXPECT_EQ(messages.Shown[0].Text, "Not able to use: " + bad);
        EXPECT_EQ(BeepCount(), beeps + 1);
    }
    // A read-only file is fine where the program only reads it.
    ScriptedFileDialog d;
    // The same read-only permission that a report refuses is accepted for an import source.
    const std::string roDb = file("RO.MDB", true);
    fs::permissions(roDb, fs::perms::owner_read);
    d.Answers = {roDb};
    std::string path;
    bool cancelled = true;
    EXPECT_TRUE(GetFileName(kFileImportTestsSource, cancelled, path, d));
    EXPECT_EQ(path, roDb);
}

TEST_F(FileNameDialogTest, ExistingFileAsksBeforeOverwriting)
{
    const std::string existing = file("OLD.PRJ", true);
    // The same file is picked twice: No to the overwrite question shows the dialog again, and Yes
    // accepts it.
    dialog.Answers = {existing, existing};
    messages.Answers = {MessageAnswer::No, MessageAnswer::Yes};
    std::string path = "start";
    bool cancelled = true;
    EXPECT_TRUE(GetFileName(kFileProjectSaveAs, cancelled, path, dialog));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(path, existing);
    ASSERT_EQ(messages.Shown.size(), 2u);
    EXPECT_EQ(messages.Shown[0].Text, "Over-write existing file?");
    EXPECT_EQ(messages.Shown[0].Buttons, MessageButtons::YesNo);
    EXPECT_EQ(dialog.Requests[1].InitialName, existing);  // shown again with the choice
}

TEST_F(FileNameDialogTest, MissingFileToOpenIsRefusedAndDefaultExtensionAdded)
{
    const std::string existing = file("HERE.PRJ", true);
    // The first name does not exist and is refused for opening; the second has no extension, gets
    // ".PRJ" added and then names the existing file.
    dialog.Answers = {file("GONE.PRJ"), file("HERE")};
    std::string path;
    bool cancelled = true;
    EXPECT_TRUE(GetFileName(kFileProjectOpen, cancelled, path, dialog));
    EXPECT_EQ(path, existing);
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "Can not read a file that does not exist");
    // Missing files are fine where the program creates them.
    ScriptedFileDialog d;
    d.Answers = {file("NEW")};
    // The exchange kind saves, so a file that does not exist yet is accepted and gets its "KD3"
    // extension.
    EXPECT_TRUE(GetFileName(kFileVersion3Exchange, cancelled, path, d));
    EXPECT_EQ(path, file("NEW.KD3"));
}

TEST_F(FileNameDialogTest, KindTableAndVersion2Files)
{
    struct Case {
        int kind;
        const char* title;
        const char* ext;
        bool save;
    };
    // Each kind's dialog title, default extension and whether it is a save or an open dialog.
    const Case cases[] = {
        {kFileReport, "Designate a file for the report", "TXT", true},
        {kFileProjectSaveAs, "Save Project File As", "PRJ", true},
        {kFileProjectOpen, "Select a Project File", "PRJ", false},
        {kFileImportTestsSource, "Select Source File for Import", "MDB", false},
        {kFileExportSetupsDestination, "Select Destination File for Setup Export", "MDB", true},
        {kFileGraphImage, "Designate a file for the graph image", "BMP", true},
        {kFileVersion3Exchange, "Provide a file name for the data", "KD3", true},
    };
    for (const Case& c : cases) {
        ScriptedFileDialog d;
        std::string path;
        bool cancelled = false;
        GetFileName(c.kind, cancelled, path, d);
        ASSERT_EQ(d.Requests.size(), 1u);
        EXPECT_EQ(d.Requests[0].Title, c.title);
        EXPECT_EQ(d.Requests[0].DefaultExt, c.ext);
        EXPECT_EQ(d.Requests[0].Save, c.save) << c.kind;
    }
    ScriptedFileDialog d;
    std::string path = "x";
    bool cancelled = false;
    // The title comes from the caller and the filter is fixed, unlike GetFileName, where both come
    // from the kind.
    GetKD2FileName("Pick one", cancelled, path, d);
    EXPECT_EQ(d.Requests.at(0).Title, "Pick one");
    EXPECT_EQ(d.Requests.at(0).Filter, "Corvex ver. 2 files (*.kd)|*.KD");
    // A kind number that is not among the known kinds throws Error instead of showing a dialog.
    EXPECT_THROW(GetFileName(7, cancelled, path, d), Error);
}

TEST(FileNameFilters, QtForm)
{
    // Pipe-separated description and pattern pairs become Qt's ";;"-separated form; each extension
    // gets both its lower and upper case pattern, and "*.*" becomes "*".
    EXPECT_EQ(QtNameFilters("Text Files (*.txt)|*.txt|All Files (*.*)|*.*"), "Text Files (*.txt *.TXT);;All Files (*)");
    EXPECT_EQ(QtNameFilters("DU DIR Database File (*.MDB)|*.MDB"), "DU DIR Database File (*.mdb *.MDB)");
}
