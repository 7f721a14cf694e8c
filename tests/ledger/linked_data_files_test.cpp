// Data files kept elsewhere through links (a synchronised folder, another
// disk): a save replaces the file the link leads to, its temporary file made
// beside that file, and the link stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "book_test_support.h"
#include "ledger/data_files.h"
#include "values/text_file.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Saves of pz1.ini killed at random moments leave their temporary files
// beside the file its link leads to; the next start removes them there as
// it does in the data folder, and nothing else of that folder.
TEST_F(BookTest, WhatKilledSavesThroughALinkLeftBesideItsTargetGoesAtTheNextStart) {
    const fs::path data = directory_;
    const struct {
        const char* what;
        // Makes pz1.ini a link that leads, perhaps through others, to the
        // file it gives.
        fs::path (*link)(const fs::path& data);
    } cases[] = {
        {"a relative link",
         [](const fs::path& data) {
             fs::create_directory(data / "synced");
             fs::create_symlink("synced/presets.ini", data / "pz1.ini");
             return data / "synced" / "presets.ini";
         }},
        {"a chain of links, the last absolute",
         [](const fs::path& data) {
             fs::create_directories(data / "far" / "away");
             fs::create_symlink(data / "far" / "away" / "list.ini", data / "far" / "hop.ini");
             fs::create_symlink("far/hop.ini", data / "pz1.ini");
             return data / "far" / "away" / "list.ini";
         }},
    };
    const std::string old_list(40000, 'a'), new_list(60000, 'b');
    std::mt19937 random(21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_books();
        fs::remove(data / "pz1.ini");
        const fs::path target = c.link(data);
        const fs::path folder = target.parent_path();
        const std::string path = data_file_path("pz1.ini");
        ASSERT_TRUE(replace_whole_file(path, {old_list}));
        // Not ours: another file's leftover name, and one a letter short.
        const std::string others[] = {"notes.ini.new-Ab3dE9", target.filename().string() + ".new-Ab3dE"};
        for (const std::string& other : others) write(folder / other, "not ours");
        const std::set<std::string> before = names_in(folder);
        size_t most_left = 0;
        for (int kill = 0; kill < 40; ++kill) {
            const pid_t child = fork();
            if (child == 0) {
                for (;;) replace_whole_file(path, {new_list});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
            ::kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            most_left = std::max(most_left, names_in(folder).size() - before.size());
            const std::string now = bytes_of(path);
            ASSERT_TRUE(now == old_list || now == new_list) << "kill " << kill;
        }
        EXPECT_GT(most_left, 1u) << "the kills never left a temporary file to pile up";
        remove_left_temporary_data_files();
        EXPECT_EQ(names_in(folder), before);
        EXPECT_TRUE(fs::is_symlink(data / "pz1.ini"));
        for (const std::string& other : others) EXPECT_EQ(bytes_of((folder / other).string()), "not ours");
    }
}

}  // namespace
}  // namespace morvane::testing
