// Exchange files are written beside the old file and renamed into place; the
// file that lands there must carry the permissions a user expects: those of
// the file it replaces, or the usual ones of a new file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "ExchangeTestSupport.h"
#include "platform/ByteIO.h"
#include "selection/ExchangeFiles.h"

using namespace brantel;
using namespace brantel::testing;
namespace fs = std::filesystem;

namespace {

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return unsigned(st.st_mode & 07777);
}

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

std::int16_t writeAs(Format format, int kind, const std::string& path, const char* name = "HEAD7")
{
    FlowTest t = MakeTest(format, kind, 3);
    t.SetName(name);
    t.SetPathFile(path);
    return format == Format::KD2 ? W2DataFile(t) : W3DataFile(t);
}

size_t filesIn(const fs::path& dir)
{
    size_t n = 0;
    for (const auto& f : fs::directory_iterator(dir)) n += f.is_regular_file() ? 1 : 0;
    return n;
}

}  // namespace

TEST(ExchangeFilePermissions, NewFilesGetTheUsualModeAndReplacedFilesKeepTheirs)
{
    TempDir tmp;
    struct Case {
        const char* what;
        Format format;
        int kind;
        const char* file;
    };
    const std::vector<Case> cases = {
        {"version 2", Format::KD2, 5, "A.KD"},
        {"version 3", Format::KD3, 3, "A.KD3"},
    };
    for (const Case& k : cases) {
        for (mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
            const std::string path = tmp.file(std::to_string(mask) + k.file);
            ScopedUmask scoped(mask);
            ASSERT_EQ(writeAs(k.format, k.kind, path), 0) << k.what;
            EXPECT_EQ(modeOf(path), 0666u & ~unsigned(mask)) << k.what << ", umask " << mask;
            // The owner narrows or widens it: a rewrite keeps the choice.
            for (unsigned chosen : {0640u, 0604u, 0664u}) {
                ASSERT_EQ(::chmod(path.c_str(), chosen), 0);
                ASSERT_EQ(writeAs(k.format, k.kind, path, "OTHER"), 0) << k.what;
                EXPECT_EQ(modeOf(path), chosen) << k.what << " rewritten";
            }
        }
    }
    // Nothing but the files themselves stays in the folder.
    EXPECT_EQ(filesIn(tmp.dir), 6u);
}

TEST(ExchangeFilePermissions, ReadOnlyFilesAreRefusedAndLinksReplaceTheirTarget)
{
    TempDir tmp;
    const std::string path = tmp.file("RO.KD3");
    ASSERT_EQ(writeAs(Format::KD3, 5, path), 0);
    const auto before = ReadBytes(path);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(writeAs(Format::KD3, 3, path), -1);
    EXPECT_EQ(writeAs(Format::KD2, 5, path), -1);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(modeOf(path), 0444u);

    // A link stays a link; the file it names gets the new content.
    const std::string real = tmp.file("REAL.KD3");
    ASSERT_EQ(writeAs(Format::KD3, 5, real), 0);
    ASSERT_EQ(::chmod(real.c_str(), 0660), 0);
    const std::string link = tmp.file("LINK.KD3");
    fs::create_symlink(real, link);
    ASSERT_EQ(writeAs(Format::KD3, 3, link, "VIA"), 0);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    std::vector<std::string> names;
    std::vector<int> kinds;
    ASSERT_EQ(ReadKD3TestNames(real, names, kinds), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"HEAD7", "VIA"}));
    EXPECT_EQ(modeOf(real), 0660u);
}
