/*
 * Checks that the stored directory text and the process's current directory move together, whether
 * the folder comes from the running program's own path or is set by hand. The text ends without a
 * slash, so a caller appends "/name" to it.
 */
#include "values/program_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Puts the current directory back after a test that moves it.
class ProgramDirectoryTest : public testing::Test {
protected:
    void TearDown() override { fs::current_path(saved_); }
    // Read while the fixture is constructed, before a test body can move the directory.
    fs::path saved_ = fs::current_path();
};

TEST_F(ProgramDirectoryTest, IsTheFolderOfTheRunningProgramAndBecomesCurrent) {
    ASSERT_TRUE(init_program_directory());
    const fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(program_directory(), program.parent_path().string());
    EXPECT_NE(program_directory().back(), '/');
    EXPECT_EQ(fs::current_path(), program.parent_path());
}

TEST_F(ProgramDirectoryTest, TheRootGivesTheEmptyText) {
    set_program_directory("/");
    // Dropping the slash of "/" leaves nothing, so the join below has one slash, not two.
    EXPECT_EQ(program_directory(), "");
    EXPECT_EQ(program_directory() + "/zcgl.edb", "/zcgl.edb");
    EXPECT_EQ(fs::current_path(), fs::path("/"));
}

TEST_F(ProgramDirectoryTest, SetDropsATrailingSlash) {
    const fs::path temp = fs::canonical(fs::temp_directory_path());
    set_program_directory(temp.string() + "/");
    EXPECT_EQ(program_directory(), temp.string());
    EXPECT_EQ(fs::current_path(), temp);
}

}  // namespace
}  // namespace morvane
