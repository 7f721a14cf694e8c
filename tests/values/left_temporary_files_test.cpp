#include "values/left_temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "values/other_copy_wait.h"
#include "values/text_file.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

class LeftTemporaryFiles : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "left_temporary_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "data");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path data() const { return dir_ / "data"; }
    std::string in_data(const std::string& name) const { return (data() / name).string(); }

    std::set<std::string> names_in_data() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data())) names.insert(entry.path().filename().string());
        return names;
    }

    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    int remove_left() const { return remove_left_temporary_files(data().string(), stems_); }

    const std::vector<std::string> stems_{replacement_stem("pz1.ini"), replacement_stem("zcgl.edb"),
                                          std::string(writability_probe_stem)};
    fs::path dir_;
};

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Only our own leftovers go: regular files in the folder itself whose names
// are a stem and six letters or digits.
TEST_F(LeftTemporaryFiles, OnlyRegularFilesOfTheirOwnNamesGo) {
    struct Case {
        const char* name;
        bool goes;
        void (*make)(const std::string& path, const fs::path& outside);
    };
    const auto plain = [](const std::string& path, const fs::path&) { write(path, "half a list"); };
    const Case cases[] = {
        {"pz1.ini.new-Ab3dE9", true, plain},
        {"zcgl.edb.new-000000", true, plain},
        {".morvane-write-test-zZ9aA0", true, plain},
        {"pz1.ini.new-Ab3dE", false, plain},    // five characters
        {"pz1.ini.new-Ab3dE9x", false, plain},  // seven
        {"pz1.ini.new-Ab3_E9", false, plain},   // not a letter or digit
        {"pz2.ini.new-Ab3dE9", false, plain},   // no stem of ours
        {"notes.new-Ab3dE9", false, plain},
        {"pz1.ini", false, plain},
        {"pz1.ini.new-LinkTo", false,  // a link, to a file outside that matches too
         [](const std::string& path, const fs::path& outside) {
             write((outside / "pz1.ini.new-Target").string(), "not ours to remove");
             fs::create_symlink(outside / "pz1.ini.new-Target", path);
         }},
        {"pz1.ini.new-Dangle", false, [](const std::string& path, const fs::path&) { fs::create_symlink("nowhere", path); }},
        {"pz1.ini.new-Folder", false,
         [](const std::string& path, const fs::path&) {
             fs::create_directory(path);
             write(path + "/pz1.ini.new-Inside", "below the folder");
         }},
        {"pz1.ini.new-AFifo0", false, [](const std::string& path, const fs::path&) { mkfifo(path.c_str(), 0644); }},
    };
    const fs::path outside = dir_ / "outside";
    fs::create_directory(outside);
    for (const Case& c : cases) c.make(in_data(c.name), outside);
    // Below the data folder a name of ours stays too.
    fs::create_directory(data() / "backup");
    write((data() / "backup" / "pz1.ini.new-Below0").string(), "a day's copy being made");

    EXPECT_EQ(remove_left(), 3);
    std::set<std::string> expected;
    for (const Case& c : cases)
        if (!c.goes) expected.insert(c.name);
    expected.insert("backup");
    EXPECT_EQ(names_in_data(), expected);
    EXPECT_EQ(contents((outside / "pz1.ini.new-Target").string()), "not ours to remove");
    EXPECT_TRUE(fs::exists(data() / "backup" / "pz1.ini.new-Below0"));
    EXPECT_TRUE(fs::exists(data() / "pz1.ini.new-Folder" / "pz1.ini.new-Inside"));
}

// While a replacement is going on in the folder, nothing goes: its own
// temporary file is among them, and cannot be told from those left.
TEST_F(LeftTemporaryFiles, NothingGoesWhileAReplacementHoldsTheFolder) {
    const std::string path = in_data("pz1.ini.new-Held00");
    write(path, "being written");
    {
        const FolderHoldForReplacement replacing(data().string());
        EXPECT_EQ(remove_left(), 0);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_EQ(remove_left(), 1);
    EXPECT_FALSE(fs::exists(path));
}

// Kills of a replacement at random moments leave a temporary file each time
// they strike while it is written; the next start's removal takes them all,
// and the file stays whole, old or new.
TEST_F(LeftTemporaryFiles, WhatKilledReplacementsLeaveGoesAtTheNextStart) {
    const std::string path = in_data("pz1.ini");
    const std::string old_list(40000, 'a'), new_list(60000, 'b');
    ASSERT_TRUE(replace_whole_file(path, {old_list}));
    std::mt19937 random(12);
    size_t most_left = 0;
    for (int kill = 0; kill < 40; ++kill) {
        const pid_t child = fork();
        if (child == 0) {
            for (;;) replace_whole_file(path, {new_list});
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        most_left = std::max(most_left, names_in_data().size() - 1);
        ASSERT_TRUE(contents(path) == old_list || contents(path) == new_list) << "kill " << kill;
        ASSERT_TRUE(replace_whole_file(path, {old_list}));
    }
    EXPECT_GT(most_left, 1u) << "the kills never left a temporary file to pile up";
    EXPECT_EQ(remove_left(), int(most_left));
    EXPECT_EQ(names_in_data(), std::set<std::string>{"pz1.ini"});
    EXPECT_EQ(contents(path), old_list);
}

// Another copy starting (and removing leftovers) over and over while this
// one replaces the file: no replacement loses its temporary file, nor finds
// the file it replaces held, and fails.
TEST_F(LeftTemporaryFiles, ReplacementsGoingOnMeanwhileAreNotDisturbed) {
    const std::string path = in_data("pz1.ini");
    ASSERT_TRUE(replace_whole_file(path, {"自定义\r\n"}));
    constexpr int replacements = 150;
    const pid_t child = fork();
    if (child == 0) {
        int failed = 0;
        for (int i = 0; i < replacements; ++i) failed += !replace_whole_file(path, {std::string(2000 + i, 'c')});
        _exit(failed > 100 ? 100 : failed);
    }
    int status = 0;
    // A pause between two starts lets the writer in: a removal that held the
    // folder again at once could keep it waiting.
    while (waitpid(child, &status, WNOHANG) == 0) {
        remove_left();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "replacements failed";
    EXPECT_EQ(contents(path), std::string(2000 + replacements - 1, 'c'));
    EXPECT_EQ(names_in_data(), std::set<std::string>{"pz1.ini"});
}

// Whether some process holds the folder exclusively (as a removal does).
bool held_by_a_removal(const fs::path& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool held = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return held;
}

// A forked child that is gone when the test ends, however it ends: a
// stopped one is let go on first, then killed and reaped.
class ForkedChild {
public:
    template <class Body>
    explicit ForkedChild(Body body) : pid_(fork()) {
        if (pid_ == 0) {
            body();
            _exit(0);
        }
    }
    ~ForkedChild() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    pid_t pid() const { return pid_; }

    // Its wait status once it has exited, within `limit`; nullopt if it has not.
    std::optional<int> exit_within(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

// A removal stopped while it holds the folder (another copy's start, held
// up by a debugger or Ctrl+Z in its terminal): a replacement there waits
// as long as for any other copy, then fails with the old file as it was
// and nothing left behind, instead of waiting for as long as the removal
// stays stopped; and it works again once the removal is gone.
TEST_F(LeftTemporaryFiles, AReplacementDoesNotWaitForAStoppedRemovalForever) {
    const std::string path = in_data("pz1.ini");
    ASSERT_TRUE(replace_whole_file(path, {"自定义\r\n"}));
    // Many names to read make each removal hold the folder longer.
    for (int i = 0; i < 2000; ++i) write(in_data("kept-" + std::to_string(i)), "");
    const std::set<std::string> before = names_in_data();
    std::optional<ForkedChild> remover;
    remover.emplace([this] {
        for (;;) remove_left();
    });
    ASSERT_GT(remover->pid(), 0);
    std::mt19937 random(5);
    bool stopped_holding = false;
    for (int attempt = 0; attempt < 2000 && !stopped_holding; ++attempt) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 500)(random)));
        ::kill(remover->pid(), SIGSTOP);
        waitpid(remover->pid(), nullptr, WUNTRACED);
        stopped_holding = held_by_a_removal(data());
        if (!stopped_holding) ::kill(remover->pid(), SIGCONT);
    }
    ASSERT_TRUE(stopped_holding) << "the removal was never stopped while it held the folder";

    const auto first_try = std::chrono::steady_clock::now();
    ForkedChild writer([&] { _exit(replace_whole_file(path, {"午饭\r\n"}) ? 0 : 1); });
    ASSERT_GT(writer.pid(), 0);
    const std::optional<int> status = writer.exit_within(std::chrono::milliseconds(other_copy_wait_ms * 10));
    const auto waited = std::chrono::steady_clock::now() - first_try;
    ASSERT_TRUE(status) << "the replacement still waited for the stopped removal";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1) << "the replacement was made while a removal held the folder";
    // Less one for the tick count's whole milliseconds.
    EXPECT_GE(waited, std::chrono::milliseconds(other_copy_wait_ms - 1)) << "refused without waiting";
    remover.reset();
    EXPECT_EQ(contents(path), "自定义\r\n");
    EXPECT_EQ(names_in_data(), before);
    EXPECT_TRUE(replace_whole_file(path, {"午饭\r\n"}));
    EXPECT_EQ(contents(path), "午饭\r\n");
}

}  // namespace
}  // namespace morvane
