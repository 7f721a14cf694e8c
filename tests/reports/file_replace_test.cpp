// Whole-file writes: a write that fails at any step leaves the old file as it
// was and no temporary file beside it.
#include "reports/file_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "values/text_file.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Runs replace_file_whole inside a temporary folder that is made for each test and removed after
// it. Tests look at the result from outside: bytes_of gives the content of a file, and names gives
// everything in the folder, so a temporary file left behind shows up as an extra name.
class FileReplace : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so it needs a string it can change.
        std::string pattern = (fs::temp_directory_path() / "morvane-replace-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    static std::string bytes_of(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename());
        // A directory is listed in no fixed order; sorting makes the result comparable.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path folder_;
};

TEST_F(FileReplace, WritesANewFileAndReplacesAnOldOne) {
    EXPECT_EQ(replace_file_whole(path("a.csv"), "first"), 0);
    EXPECT_EQ(bytes_of(path("a.csv")), "first");
    // Shorter than the old content, so leftover bytes of "first" would show.
    EXPECT_EQ(replace_file_whole(path("a.csv"), "2nd"), 0);
    EXPECT_EQ(bytes_of(path("a.csv")), "2nd");
    EXPECT_EQ(names(), std::vector<std::string>{"a.csv"});
}

TEST_F(FileReplace, FailuresLeaveNothingBehind) {
    fs::create_directory(path("folder"));
    struct Case {
        std::string target;
        int error;
    };
    // In turn: a parent folder that does not exist, a target that is a folder, an empty path, and
    // a name of 300 characters, beyond what file systems take.
    for (const Case& c : {Case{path("missing/a.csv"), ENOENT}, Case{path("folder"), EISDIR}, Case{"", ENOENT},
                          Case{path(std::string(300, 'x')), ENAMETOOLONG}}) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(replace_file_whole(c.target, "bytes"), c.error);
        EXPECT_FALSE(file_failure_reason(c.error).empty());
    }
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(path("folder")));
}

// A disk that fills up part way: a child process may write files of at most
// 1000 bytes, so the write of 100,000 fails after the first 1000 are on disk.
TEST_F(FileReplace, AFullDiskKeepsTheOldContent) {
    ASSERT_EQ(replace_file_whole(path("a.csv"), "old"), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored, a write past the limit returns EFBIG instead of ending the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        // Set in the child alone, so the parent can go on writing files of any size.
        setrlimit(RLIMIT_FSIZE, &limit);
        const int error = replace_file_whole(path("a.csv"), std::string(100000, 'n'));
        // The outcome travels as the exit status, as an expectation failing in the child would not
        // reach the parent. _exit also keeps the child from running the rest of the tests.
        _exit(error == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bytes_of(path("a.csv")), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"a.csv"});
    EXPECT_EQ(file_failure_reason(EFBIG), "磁盘空间不足");
}

// A file that another program holds open (here a handle of the program's
// own line reader, which holds it as any copy does) is not replaced: the
// save fails plainly, with a reason that says why, and the file stays.
TEST_F(FileReplace, AFileHeldByAnotherProgramStaysAsItWas) {
    ASSERT_EQ(replace_file_whole(path("a.csv"), "old"), 0);
    const FileHandle reader = open_file(path("a.csv"));
    ASSERT_NE(reader, 0);
    EXPECT_EQ(replace_file_whole(path("a.csv"), "new"), EWOULDBLOCK);
    close_file(reader);
    EXPECT_EQ(bytes_of(path("a.csv")), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"a.csv"});
    EXPECT_EQ(file_failure_reason(EWOULDBLOCK), "文件正被另一个程序使用，请稍后再试");
}

}  // namespace
}  // namespace morvane
