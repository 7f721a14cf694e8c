/*
 * Checks where the program keeps its data: beside itself or in a folder of the user's. The table
 * test hands the program folder, its writability and the two environment values to the choice as
 * plain arguments, so its paths need not exist. The fixture tests go through init_data_directory,
 * which takes XDG_DATA_HOME from the environment, makes the folder if needed and, on success,
 * works there. That variable and the working directory belong to the whole process, so the fixture
 * puts them back after each test.
 */
#include "values/data_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "values/program_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A trailing slash in either environment value is not doubled: /home/ann/xdg/ gives
// /home/ann/xdg/morvane.
TEST(DataDirectory, ProgramsInAFolderOfTheirOwnKeepTheirDataBesideThem) {
    const struct {
        const char* program;
        bool writable;
        const char* xdg_data_home;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/home/ann/Morvane", true, "/home/ann/xdg", "/home/ann", "/home/ann/Morvane"},
        {"/media/stick/morvane", true, "", "/home/ann", "/media/stick/morvane"},
        {"/usr/bin", true, "", "/root", "/root/.local/share/morvane"},  // the superuser may write there, and must not
        {"/usr/local/bin", true, "/home/ann/xdg/", "/home/ann", "/home/ann/xdg/morvane"},
        {"/opt/morvane/bin", true, "", "/home/ann/", "/home/ann/.local/share/morvane"},
        {"/usrlocal/bin", true, "", "/home/ann", "/usrlocal/bin"},  // not under /usr
        {"/media/cdrom/morvane", false, "", "/home/ann", "/home/ann/.local/share/morvane"},
        {"/media/cdrom/morvane", false, "xdg", "/home/ann", "/home/ann/.local/share/morvane"},  // relative: ignored
        {"/usr/bin", false, "", "", "/usr/bin"},  // nowhere else to go
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_data_directory(c.program, c.writable, c.xdg_data_home, c.home), c.expected)
            << c.program << " writable " << c.writable << " xdg '" << c.xdg_data_home << "' home '" << c.home << "'";
    }
}

class InitDataDirectoryTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("data_directory_" + std::to_string(getpid()));
        fs::create_directories(root_ / "portable");
        const char* xdg = getenv("XDG_DATA_HOME");
        saved_xdg_ = xdg ? xdg : "";
        // An unset variable and an empty one both save as an empty string; this flag lets TearDown
        // tell them apart.
        had_xdg_ = xdg != nullptr;
    }
    void TearDown() override {
        if (had_xdg_) setenv("XDG_DATA_HOME", saved_xdg_.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        // The directory must be named before init_data_directory runs, which moves the working
        // directory into it; the working directory then has to leave root_ before root_ is
        // removed.
        set_program_directory((root_ / "portable").string());
        init_data_directory();  // back to following the program directory
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
    }
    fs::path root_;
    fs::path saved_cwd_ = fs::current_path();
    std::string saved_xdg_;
    bool had_xdg_ = false;
};

TEST_F(InitDataDirectoryTest, AWritableFolderOfItsOwnIsTheDataDirectory) {
    set_program_directory((root_ / "portable").string());
    ASSERT_TRUE(init_data_directory());
    EXPECT_EQ(data_directory(), (root_ / "portable").string());
    EXPECT_EQ(fs::current_path(), root_ / "portable");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "portable"), fs::directory_iterator()), 0)
        << "the write probe left a file behind";
    // It follows the program directory, as the tests of the ledger move it.
    set_program_directory(root_.string());
    EXPECT_EQ(data_directory(), root_.string());
}

TEST_F(InitDataDirectoryTest, AnInstalledProgramMakesThePrivateUserFolderAndWorksThere) {
    // Neither xdg nor morvane exists below root_ yet, so both levels have to be made.
    setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
    set_program_directory("/usr/bin");
    ASSERT_TRUE(init_data_directory());
    const fs::path expected = root_ / "xdg" / "morvane";
    EXPECT_EQ(data_directory(), expected.string());
    ASSERT_TRUE(fs::is_directory(expected));
    struct stat info {};
    ASSERT_EQ(stat(expected.c_str(), &info), 0);
    // The mask drops the file type bits; 0700 leaves the folder to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::current_path(), expected);
}

TEST_F(InitDataDirectoryTest, AUserFolderThatCannotBeMadeIsAFailure) {
    std::FILE* blocker = std::fopen((root_ / "file").c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    setenv("XDG_DATA_HOME", (root_ / "file").c_str(), 1);  // a file where the folder should go
    set_program_directory("/opt/morvane");
    EXPECT_FALSE(init_data_directory());
    // The choice stands even when making the folder failed, so the path is still reported.
    EXPECT_EQ(data_directory(), (root_ / "file" / "morvane").string());
}

}  // namespace
}  // namespace morvane
