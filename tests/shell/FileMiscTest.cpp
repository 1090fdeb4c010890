#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "shell/FileMisc.h"
#include "support/TestSupport.h"

using namespace brantel;

TEST(AdvanceFileName, OdometerCases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"BN000009.PRJ", "BN000010.PRJ"},
        {"BN999999.PRJ", "BO000000.PRJ"},
        {"BN000000.PRJ", "BN000001.PRJ"},
        {"aaaaaaaaaa.mdb", "aaaaaaaaab.mdb"},
        {"AZZ", "BAA"},  // no extension
        {"azz9", "baa0"},
        {"  BN000000.PRJ  ", "BN000001.PRJ"},  // trimmed
        {".PRJ", ".PRJ"},                      // only "." is the first character
        {"a.b.c", "a.c.c"},                    // extension after the last "."
        {"A-9.PRJ", "B00.PRJ"},                // other character takes what the previous position wrapped to
        {"AB-.PRJ", "AC-.PRJ"},                // other character in last place stays
        {"99.PRJ", "00.PRJ"},                  // carry runs out of the name
        {"", ""},
        // Only the file name advances; the folder is never touched.
        {"/data/PRJ/zz.PRJ", "/data/PRJ/aa.PRJ"},
        {"C:\\Brantel\\PRJ\\BN000009.PRJ", "C:\\Brantel\\PRJ\\BN000010.PRJ"},
        {"/data/v1.2/BN000009", "/data/v1.2/BN000010"},
    };
    for (const auto& c : cases) EXPECT_EQ(AdvanceFileName(c.in), c.out) << "for \"" << c.in << "\"";
}

TEST(Sequence, WrapsDigitsAndBothLetterCases)
{
    EXPECT_EQ(Sequence("8"), "9");
    EXPECT_EQ(Sequence("9"), "0");
    EXPECT_EQ(Sequence("Y"), "Z");
    EXPECT_EQ(Sequence("Z"), "A");
    EXPECT_EQ(Sequence("y"), "z");
    EXPECT_EQ(Sequence("z"), "a");
    EXPECT_EQ(Sequence("a z9"), "baa0");  // the blank takes the 'a' that 'z' wrapped to
}

TEST(FileExists, FilesOnlyAndNeverThrows)
{
    test::TempDir dir;
    std::string file = dir.path() + "plain.txt";
    std::string ro = dir.path() + "readonly.txt";
    std::ofstream(file) << "x";
    std::ofstream(ro) << "x";
    chmod(ro.c_str(), 0444);
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(ro));
    EXPECT_FALSE(FileExists(dir.path()));  // a folder
    EXPECT_FALSE(FileExists(dir.path() + "missing.txt"));
    EXPECT_FALSE(FileExists(""));
    std::string backslashed = file;
    backslashed[backslashed.rfind('/')] = '\\';
    EXPECT_TRUE(FileExists(backslashed));  // stored path with "\"
}

TEST(FirstFreeFileName, SkipsExistingNames)
{
    test::TempDir dir;
    std::ofstream(dir.path() + "BN000000.PRJ") << "";
    std::ofstream(dir.path() + "BN000001.PRJ") << "";
    EXPECT_EQ(FirstFreeFileName(dir.path() + "BN000000.PRJ"), dir.path() + "BN000002.PRJ");
    EXPECT_EQ(FirstFreeFileName(dir.path() + "Other.PRJ"), dir.path() + "Other.PRJ");
}
