/*
 * Exercises reading text files line by line through numeric handles, and writing whole files in
 * one call. Reading goes open_file, then read_line until at_end_of_file, then close_file; handle 0
 * stands for a failed open. Lines are GBK bytes, so the cases watch for two-byte characters and
 * for line ends that fall on a block edge. The writing tests cover plain overwriting, replacement
 * that survives a kill, creation that keeps whatever is already there, and writing through links.
 * They compare raw bytes and count directory entries to catch leftovers.
 */
#include "values/text_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory of its own, so that the tests counting directory entries see
// just what they made themselves.
class TextFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "values_text_file_XXXXXX").string();
        // mkdtemp replaces the X characters inside the buffer itself, so pattern holds the real
        // name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Uses the same name on each call, so a later fixture overwrites an earlier one. The temporary
    // stream closes at the end of its statement, which puts the bytes in the file before the path
    // is returned.
    std::string fixture(const std::string& bytes) const {
        const std::string p = path("fixture.ini");
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // Binary mode keeps CR, LF and zero bytes as they are. A file that cannot be opened reads as
    // an empty string.
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
};

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct LinesCase {
    std::string bytes;
    std::vector<Text> lines;
};

// A line ends at LF, with one CR before it dropped, and a last line needs no LF. The runs of x
// move the line end across the 512-byte edge: after 511 of them LF is the last byte of the first
// block, after 512 it is the first byte of the second.
TEST_F(TextFileTest, ReadsLinesToTheEnd) {
    const std::string long_line = repeat("自", 600);  // 1200 bytes, more than two blocks
    const LinesCase cases[] = {
        {"自定义\r\n", {"自定义"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\r\n", {"a", "", "b"}},
        {"\r\r\n", {"\r"}},
        {"a\r", {"a"}},
        {"", {}},
        {long_line + "\r\n" + "next", {long_line, "next"}},
        {repeat("x", 511) + "\n" + "y", {repeat("x", 511), "y"}},
        {repeat("x", 512) + "\n" + "y", {repeat("x", 512), "y"}},
        {repeat("x", 512) + "\r\n" + "y", {repeat("x", 512), "y"}},
        // The byte after a lead byte belongs to its character, even a line feed,
        // and even when it falls into the next block.
        {"\x81\nX\n", {"\x81\nX"}},
        {repeat("a", 511) + "\x81\nb\nc", {repeat("a", 511) + "\x81\nb", "c"}},
        {"ab\x81", {"ab\x81"}},
    };
    for (const auto& c : cases) {
        const FileHandle handle = open_file(fixture(c.bytes));
        ASSERT_NE(handle, 0);
        // The size limit lets one line too many through and then stops, so a reader that misses
        // the end fails the comparison instead of looping forever.
        std::vector<Text> lines;
        while (!at_end_of_file(handle) && lines.size() <= c.lines.size()) lines.push_back(read_line(handle));
        EXPECT_EQ(lines, c.lines) << "fixture of " << c.bytes.size() << " bytes";
        EXPECT_TRUE(at_end_of_file(handle, true));
        EXPECT_EQ(read_line(handle), "");
        close_file(handle);
    }
}

// Passing true makes a zero or Ctrl+Z count as the end; by default just the real end of the bytes
// does. After "ab" the position stays on the stop byte with "cd" still ahead, so the two forms
// disagree, and a loop using the default form would not finish on such a file.
TEST_F(TextFileTest, ZeroAndCtrlZEndALineWithoutBeingConsumed) {
    for (const char stop : {'\0', '\x1A'}) {
        const FileHandle handle = open_file(fixture(std::string("ab") + stop + "cd\n"));
        ASSERT_NE(handle, 0);
        EXPECT_EQ(read_line(handle), "ab");
        EXPECT_TRUE(at_end_of_file(handle, true));
        EXPECT_FALSE(at_end_of_file(handle));
        EXPECT_EQ(read_line(handle), "");  // stays on the stop byte
        EXPECT_EQ(read_line(handle), "");
        EXPECT_TRUE(at_end_of_file(handle, true));
        EXPECT_FALSE(at_end_of_file(handle, false));
        close_file(handle);
    }
}

// An unknown or closed handle reads as an empty file already at its end, so a read loop over a
// failed open stops at once. Closing such a handle does nothing, even a second time.
TEST_F(TextFileTest, UnknownHandlesNameNoFile) {
    EXPECT_EQ(read_line(0), "");
    EXPECT_TRUE(at_end_of_file(0));
    close_file(0);
    close_file(12345);

    const FileHandle handle = open_file(fixture("line\n"));
    ASSERT_NE(handle, 0);
    close_file(handle);
    EXPECT_EQ(read_line(handle), "");
    EXPECT_TRUE(at_end_of_file(handle));
    close_file(handle);

    const FileHandle first = open_file(fixture("a\n"));
    // Both fixtures have the same path, so two handles are open on one file here and must still
    // differ.
    const FileHandle second = open_file(fixture("b\n"));
    EXPECT_NE(first, 0);
    EXPECT_NE(second, first);
    EXPECT_NE(second, handle);  // a closed handle is not handed out again at once
    close_file(first);
    close_file(second);
}

TEST_F(TextFileTest, OpenFileNeverCreates) {
    EXPECT_EQ(open_file(path("missing.ini")), 0);
    EXPECT_FALSE(file_exists(path("missing.ini")));
    EXPECT_EQ(open_file(""), 0);
    EXPECT_EQ(open_file(dir_.string()), 0);  // a directory is no text file
}

TEST_F(TextFileTest, WriteProtectedFileStillOpensForReading) {
    const std::string p = fixture("a\r\n");
    ASSERT_EQ(chmod(p.c_str(), 0444), 0);
    const FileHandle handle = open_file(p);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(read_line(handle), "a");
    close_file(handle);
}

TEST_F(TextFileTest, FileExistsForFilesAndDirectories) {
    EXPECT_TRUE(file_exists(fixture("")));
    EXPECT_TRUE(file_exists(dir_.string()));
    EXPECT_FALSE(file_exists(path("missing")));
    EXPECT_FALSE(file_exists(""));
}

TEST_F(TextFileTest, WriteWholeFileWritesThePartsInOrder) {
    const std::string p = path("pz1.ini");
    EXPECT_TRUE(write_whole_file(p, {"自定义\r\n", "", "ab\r\n"}));
    EXPECT_EQ(contents(p), "自定义\r\nab\r\n");

    // The length is given because a plain C string would stop at the zero and pass on just "x".
    // The file shrinks from 12 bytes to 3.
    EXPECT_TRUE(write_whole_file(p, std::vector<Bytes>{Bytes("x\0y", 3)}));  // shorter: cut to length
    EXPECT_EQ(contents(p), std::string("x\0y", 3));

    const std::string empty = path("empty.ini");
    EXPECT_TRUE(write_whole_file(empty, {""}));
    EXPECT_TRUE(file_exists(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_TRUE(write_whole_file(p, {""}));
    EXPECT_EQ(fs::file_size(p), 0u);

    // An empty path, a missing parent folder and a directory are reported by the return value; the
    // folder is not created.
    EXPECT_FALSE(write_whole_file("", {"x"}));
    EXPECT_FALSE(write_whole_file(path("no/such/dir.ini"), {"x"}));
    EXPECT_FALSE(write_whole_file(dir_.string(), {"x"}));
}

// An open handle blocks writing to its path, and the refusal comes before the file is touched: the
// old bytes stay and the handle reads on. Closing the handle lifts the block.
TEST_F(TextFileTest, WriteWholeFileIsRefusedWhileTheFileIsOpen) {
    const std::string p = fixture("keep\n");
    const FileHandle handle = open_file(p);
    ASSERT_NE(handle, 0);
    EXPECT_FALSE(write_whole_file(p, {"new\n"}));
    EXPECT_EQ(contents(p), "keep\n");
    EXPECT_EQ(read_line(handle), "keep");
    close_file(handle);
    EXPECT_TRUE(write_whole_file(p, {"new\n"}));
    EXPECT_EQ(contents(p), "new\n");
}

TEST(TextToBytes, DropsOnlyTheTerminatingZero) {
    EXPECT_EQ(text_to_bytes("自定义\r\n"), "\xD7\xD4\xB6\xA8\xD2\xE5\r\n");
    EXPECT_EQ(text_to_bytes(""), "");
    // A zero inside the view ends the text as well, so four bytes come back as two.
    EXPECT_EQ(text_to_bytes(std::string_view("ab\0c", 4)), "ab");
}

// A save killed at any moment leaves the old list or the new one, whole,
// and no stray file beside it once a save has gone through.
TEST_F(TextFileTest, ReplaceWholeFileIsWholeOrAbsentAcrossAKill) {
    const std::string p = path("pz3.ini");
    // Different letters and lengths make a mixed or cut-off file differ from both lists.
    const std::string old_list(40000, 'a'), new_list(60000, 'b');
    std::mt19937 random(9);
    // The counter hides the function of the same name, which is why the signal is sent with
    // ::kill.
    for (int kill = 0; kill < 60; ++kill) {
        ASSERT_TRUE(replace_whole_file(p, {old_list}));
        const pid_t child = fork();
        if (child == 0) {
            // The child must never leave this loop, or it would go on running the tests as a
            // second copy of the program; the signal ends it.
            for (;;) replace_whole_file(p, {new_list});
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(child, SIGKILL);
        // Waiting makes sure the child is gone before the file is read, and leaves no zombie
        // behind.
        waitpid(child, nullptr, 0);
        const std::string now = contents(p);
        ASSERT_TRUE(now == old_list || now == new_list) << now.size() << " bytes after kill " << kill;
    }
    // Clearing the leftovers first makes the final count of one entry speak for the last save
    // alone.
    for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.path().filename() != "pz3.ini") fs::remove(entry.path());  // what the kills left mid-write
    ASSERT_TRUE(replace_whole_file(p, {"自定义\r\n", "午饭\r\n"}));
    EXPECT_EQ(contents(p), "自定义\r\n午饭\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Keeping what stands at the name, whatever it is: nothing of it changes,
// EEXIST says so, and nothing is left beside it.
TEST_F(TextFileTest, PutWholeFileKeepingMakesOnlyWhereNothingIs) {
    struct Case {
        const char* name;
        void (*make)(const std::string& p);
    };
    const Case cases[] = {
        {"a file", [](const std::string& p) { std::ofstream(p, std::ios::binary) << "old\r\n"; }},
        {"an empty file", [](const std::string& p) { std::ofstream(p, std::ios::binary); }},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }},
        {"a link leading nowhere", [](const std::string& p) { fs::create_symlink("nowhere.ini", p); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path("pz1.ini");
        c.make(p);
        // symlink_status looks at the link itself, so a link leading nowhere still has a type to
        // compare.
        const auto type_before = fs::symlink_status(p).type();
        // Contents are read for regular files alone, since opening a FIFO for reading would wait
        // for a writer.
        const std::string before = fs::is_regular_file(p) ? contents(p) : "";
        const WholeFileOutcome outcome = put_whole_file(p, {"自定义\r\n"}, ExistingFile::keep);
        EXPECT_EQ(outcome.error, EEXIST);
        EXPECT_EQ(fs::symlink_status(p).type(), type_before);
        if (fs::is_regular_file(p)) {
            EXPECT_EQ(contents(p), before);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
        fs::remove_all(p);
    }
    const std::string p = path("pz1.ini");
    EXPECT_EQ(put_whole_file(p, {"自定义", "\r\n"}, ExistingFile::keep).error, 0);
    EXPECT_EQ(contents(p), "自定义\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A data file kept elsewhere through a link gets the new bytes where it
// lies, and the link stays a link.
TEST_F(TextFileTest, ReplaceWholeFileWritesThroughLinks) {
    struct Case {
        const char* name;
        // A leading @ stands for the test directory and makes the link absolute; other targets are
        // resolved from the folder that holds the link.
        std::vector<std::pair<const char*, const char*>> links;  // link, what it leads to
        const char* target;                                      // the file that must get the bytes
    };
    const Case cases[] = {
        {"an absolute link", {{"pz2.ini", "@elsewhere/pz2.ini"}}, "elsewhere/pz2.ini"},
        {"a relative link", {{"pz2.ini", "elsewhere/pz2.ini"}}, "elsewhere/pz2.ini"},
        {"a chain of links", {{"pz2.ini", "middle.ini"}, {"middle.ini", "elsewhere/pz2.ini"}}, "elsewhere/pz2.ini"},
        {"a link to a file not made yet", {{"pz2.ini", "elsewhere/new.ini"}}, "elsewhere/new.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(dir_ / "elsewhere");
        std::ofstream(path("elsewhere/pz2.ini"), std::ios::binary) << "old\r\n";
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to[0] == '@' ? (dir_ / (to + 1)).string() : std::string(to), path(link));
        ASSERT_TRUE(replace_whole_file(path("pz2.ini"), {"自定义\r\n"}));
        EXPECT_TRUE(fs::is_symlink(path("pz2.ini")));
        EXPECT_EQ(contents(path(c.target)), "自定义\r\n");
        // The iterator does not descend, so the chain case expects 1 + 2 = 3 entries, and a
        // temporary file left beside the links would make it 4.
        const size_t files_here = 1 + c.links.size();  // the folder elsewhere and the links
        EXPECT_EQ(size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())), files_here);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    }
}

}  // namespace
}  // namespace morvane
