// morvane-edb run as a child process on real record files: the ledger's
// three files written through the store, and malformed copies of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../store/store_test_support.h"
#include "store/record_store.h"
#include "values/date_time.h"

// Each test prepares bytes on disk, runs the tool on them and compares exit status, standard
// output and standard error with literal expectations. The fixture builds sound files through the
// store API, and malformed ones come from patching a byte copy at fixed offsets, since the sound
// original is still needed for other cases. Each path then goes to run_edb, which hands back an
// Outcome. The offsets rest on one layout: a 112-byte header, 72-byte field entries counted from
// 116, then the records, so four fields put the data at 116 + 4 * 72 = 404 and one field puts it
// at 188.
extern char** environ;

namespace morvane {
namespace {

// Expected output is UTF-8; narrow literals in this build are GBK.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The status is the tool's own exit code, or 128 plus the signal number if a signal ended it, so a
// crash cannot pass for one of the expected codes 0 to 3.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool and collects both streams until it ends.
Outcome run_edb(const std::vector<std::string>& args) {
    std::vector<std::string> all{MORVANE_EDB_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer to the strings inside `all`, so `all` must be complete before this loop
    // and stay unchanged until the spawn. The closing null pointer is what ends an argument list.
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns an Outcome.
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added: the write ends are first copied
    // onto descriptors 1 and 2, and only then are the four pipe descriptors closed. The copies
    // stay open for the tool to write to.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends. While it held them, the reads below would not reach
    // end of file even after the tool had exited.
    close(out_pipe[1]);
    close(err_pipe[1]);

    Outcome outcome;
    // Both pipes are watched together. Draining one to its end first could hang: the tool would
    // block on the other once that pipe was full, and so never finish the first.
    pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open_streams = 2;
    while (open_streams > 0) {
        // Collecting stops if neither stream has anything to report for ten seconds, or if poll
        // itself fails.
        if (poll(streams, 2, 10000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable because data may still sit in the pipe after the writer
            // has gone. Only a read that returns nothing ends the stream.
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(streams[i].fd);
                // poll skips entries with a negative descriptor, so the finished stream drops out
                // while the other is still read.
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    int wait_status = 0;
    // Waiting comes after the reading, so the tool is not held up by a full pipe while the parent
    // waits for it; it also reaps the child.
    waitpid(pid, &wait_status, 0);
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return outcome;
}

using testing::balance_layout;
using testing::expense_layout;
using testing::file_bytes;
using testing::income_layout;
using testing::put_file_bytes;
using byte_order::put_i32;

// Needs an open record file with the expense layout. write_field names no record, so the blank
// record has to be added first for the four values to land in it.
void add_expense(DateTime moment, const Text& way, int32_t amount, const Text& memo) {
    ASSERT_TRUE(add_blank_record());
    ASSERT_TRUE(write_field("支出时间", TypedValue::of_date_time(moment)));
    ASSERT_TRUE(write_field("支出方式", TypedValue::of_text(way)));
    ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(amount)));
    ASSERT_TRUE(write_field("支出备注", TypedValue::of_text(memo)));
}

// Offsets in zcgl.edb: data start 404, records of 166 bytes.
constexpr size_t expense_record(size_t n) { return 404 + 166 * n; }

class EdbTool : public ::testing::Test {
protected:
    // Leaves zcgl.edb with three records, of which the third is deleted, zrgl.edb with none, and
    // ye.edb with one. The counts, offsets and dump rows in the tests depend on exactly this
    // content and order.
    void SetUp() override {
        char pattern[] = "/tmp/morvane-edb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        zcgl_ = dir_ + "/zcgl.edb";
        zrgl_ = dir_ + "/zrgl.edb";
        ye_ = dir_ + "/ye.edb";
        ASSERT_TRUE(create_record_file(zcgl_, expense_layout()));
        ASSERT_TRUE(create_record_file(zrgl_, income_layout()));
        ASSERT_TRUE(create_record_file(ye_, balance_layout()));

        ASSERT_TRUE(open_record_file(zcgl_));
        add_expense(make_date_time(2024, 3, 5, 14, 7, 9), "午餐", 25, "无");
        // The memo holds a comma, double quotes and a line break, the characters that force
        // quoting in a CSV dump. The hour without minutes and the bare date below exercise the
        // shortened forms of a moment.
        add_expense(make_date_time(2024, 3, 6, 8), "交通", 3, "说明, \"引号\"\n第二行");
        add_expense(make_date_time(2024, 3, 7), "书", 40, "无");
        // Takes effect on the record just added, the one for 40. It stays in the file, which is
        // why the record count is 3 with 2 live.
        ASSERT_TRUE(delete_record());
        close_record_file();

        ASSERT_TRUE(open_record_file(ye_));
        ASSERT_TRUE(add_blank_record());
        ASSERT_TRUE(write_field("余额", TypedValue::of_integer(-68)));
        close_record_file();
    }

    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A copy of zcgl.edb changed by `edit`.
    std::string broken_expenses(const std::string& name, auto edit) {
        // The edit works on bytes in memory and the result goes to a new name, so zcgl.edb itself
        // stays sound. A name used twice within one test would overwrite the earlier copy.
        std::string bytes = file_bytes(zcgl_);
        edit(bytes);
        std::string path = dir_ + "/" + name;
        put_file_bytes(path, bytes);
        return path;
    }

    std::string dir_, zcgl_, zrgl_, ye_;
};

// One run of the tool and what it must yield. The arguments hold real paths, as the table is built
// inside the test once the fixture has made its files. Output parts are looked for anywhere, in no
// set order; an empty err_part demands that standard error be empty.
struct Case {
    const char* label;
    std::vector<std::string> args;  // "@zcgl" and the like stand for the fixture's paths
    int status;
    std::vector<std::string> out_lines;  // each must appear in standard output
    std::string err_part;                // must appear in standard error
};

TEST_F(EdbTool, CommandsOnSoundAndMalformedFiles) {
    std::string bad_magic = broken_expenses("magic.edb", [](std::string& b) { b[0] = 'X'; });
    std::string short_header = broken_expenses("short.edb", [](std::string& b) { b.resize(50); });
    // The sound file has 404 + 3 * 166 = 902 bytes. Cutting 10 leaves 892, which is 488 bytes of
    // records: two whole ones (332) and 156 bytes of the third, while the header still counts 3.
    std::string truncated = broken_expenses("truncated.edb", [](std::string& b) { b.resize(b.size() - 10); });
    // The format version sits at offset 4; this value is one above the highest accepted,
    // 0x00010000.
    std::string new_version = broken_expenses("version.edb", [](std::string& b) { put_i32(b, 4, 0x00010001); });
    // Field entries start at 116 and take 72 bytes, so 116 + 2 * 72 is the third field, with its
    // type 20 bytes in. Types run from 1 to 12, which makes 13 the first value past the range.
    std::string bad_type = broken_expenses("type.edb", [](std::string& b) { put_i32(b, 116 + 2 * 72 + 20, 13); });
    // Four faults that do not follow from one another; check names them all.
    std::string many = broken_expenses("many.edb", [](std::string& b) {
        b[0] = 'X';
        // Offset 50 lies inside the reserved range 28..111, and the expected message names that
        // very offset.
        b[50] = 1;
        // The text field starts 12 bytes into the record. The two characters take 4 bytes in GBK,
        // so byte 10 of the field is well past their end but inside its 50 bytes.
        b[expense_record(0) + 12 + 10] = 'x';  // after the end of the text "午餐"
        // Record 1 starts at 404 + 166 = 570 with its 4-byte id. Live records have a positive id
        // here, so 0 is the odd one out.
        put_i32(b, expense_record(1), 0);
    });
    std::string id_zero = broken_expenses("id0.edb", [](std::string& b) { put_i32(b, expense_record(1), 0); });
    std::string missing = dir_ + "/missing.edb";
    std::string folder = dir_ + "/folder.edb";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    const std::string name = utf8(u8"\"支出金额\"");
    // The status separates the outcomes: 0 for success, 1 for a file found faulty or refused, 2
    // for wrong usage, 3 for a file that cannot be opened. A record id of 0 shows that the
    // commands differ: info counts it and dump still prints the row, both with status 0, while
    // check reports it and ends with 1.
    const std::vector<Case> cases = {
        {"info expenses", {"info", zcgl_}, 0,
         {"version: 0x00010000", "record count: 3", "next record id: 4", "record length: 166", "data start: 404",
          "fields: 4", utf8(u8"field 1: 支出时间, type 8 DateTime, offset 4, capacity 0, width 8"),
          utf8(u8"field 2: 支出方式, type 10 Text, offset 12, capacity 50, width 50"),
          utf8(u8"field 4: 支出备注, type 10 Text, offset 66, capacity 100, width 100"), "live records: 2",
          "deleted records: 1"},
         ""},
        {"info balance", {"info", ye_}, 0,
         {"record length: 8", "data start: 188", utf8(u8"field 1: 余额, type 3 Integer, offset 4, capacity 0, width 4"),
          "live records: 1", "deleted records: 0"},
         ""},
        {"info empty income", {"info", zrgl_}, 0,
         {"record count: 0", "next record id: 1", utf8(u8"field 3: 支入金额, type 3 Integer, offset 62, capacity 0, width 4"),
          "live records: 0"},
         ""},
        {"check expenses", {"check", zcgl_}, 0, {zcgl_ + ": sound, 3 records (2 live, 1 deleted)"}, ""},
        {"check income", {"check", zrgl_}, 0, {zrgl_ + ": sound, 0 records (0 live, 0 deleted)"}, ""},
        {"dump balance", {"dump", ye_}, 0, {utf8(u8"余额\r\n-68\r\n")}, ""},
        {"dump empty income", {"dump", zrgl_}, 0, {utf8(u8"支入时间,支入方式,支入金额,支入备注\r\n")}, ""},

        {"check bad magic", {"check", bad_magic}, 1,
         {bad_magic + ": header: magic is 58 45 44 42, not \"WEDB\" (57 45 44 42): not a record file "
                      "[the store refuses the file: " + utf8(u8"指定文件不是数据库文件") + " (-22)]",
          bad_magic + ": 1 problem"},
         ""},
        {"info bad magic", {"info", bad_magic}, 1, {}, utf8(u8"指定文件不是数据库文件 (store error -22)")},
        {"check short header", {"check", short_header}, 1,
         {short_header + ": header: the file has 50 bytes, fewer than the 112 of a header"}, ""},
        {"dump short header", {"dump", short_header}, 1, {}, "(store error -22)"},
        {"check truncated record", {"check", truncated}, 1,
         {truncated + ": file length: 892 bytes hold 2 whole records and 156 bytes of another, but the header "
                      "counts 3 (10 bytes missing) [a writable open repairs it; a read-only open fails: " +
              utf8(u8"数据库文件尺寸错误") + " (-48)]"},
         ""},
        {"info truncated record", {"info", truncated}, 1, {}, "(store error -48)"},
        {"check version", {"check", new_version}, 1,
         {new_version + ": header: format version 0x00010001 is above 0x00010000"}, ""},
        {"check bad type", {"check", bad_type}, 1,
         {bad_type + ": field 3 " + name + ": field type 13 is not 1 to 12 [the store refuses the file"}, ""},
        {"info id zero", {"info", id_zero}, 0, {"live records: 1", "deleted records: 1", "records with id 0: 1"}, ""},
        {"dump id zero", {"dump", id_zero}, 0, {utf8(u8"\r\n2024年3月6日8时,交通,3,")}, ""},
        {"check id zero", {"check", id_zero}, 1, {id_zero + ": record 1: record id 0", id_zero + ": 1 problem"}, ""},
        {"check many faults", {"check", many}, 1,
         {many + ": header: magic is 58 45 44 42",
          many + ": header: reserved bytes 28..111 are not zero (the first non-zero one is at offset 50)",
          many + ": record 0: field 2 " + utf8(u8"\"支出方式\"") + ": non-zero bytes after the end of the text",
          many + ": record 1: record id 0: neither a live record", many + ": 4 problems"},
         ""},

        {"check missing", {"check", missing}, 3, {}, missing + ": cannot open: No such file or directory"},
        {"info missing", {"info", missing}, 3, {}, missing + ": cannot open: No such file or directory"},
        {"dump directory", {"dump", folder}, 3, {}, folder + ": cannot open: is a directory"},
        {"no command", {}, 2, {}, "usage: morvane-edb info FILE"},
        {"unknown command", {"list", zcgl_}, 2, {}, "unknown command list"},
        {"two files", {"info", zcgl_, ye_}, 2, {}, "give exactly one FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Outcome outcome = run_edb(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
        for (const std::string& line : c.out_lines) EXPECT_NE(outcome.out.find(line), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.err_part), std::string::npos) << outcome.err;
        // Searching for an empty string always succeeds, so the check above proves nothing in this
        // case and silence has to be tested separately.
        if (c.err_part.empty()) {
            EXPECT_EQ(outcome.err, "");
        }
    }
}

// Record lengths and capacities that the fields do not make: check names
// the claim and that the store refuses it, and reads no byte past a record
// (records shorter than their 4-byte id included); info and dump go
// through the store, which refuses the file.
TEST_F(EdbTool, ClaimsBeyondWhatTheFieldsMakeAreReportedAndRefused) {
    // Ends each expected line below, so a claim passes only if check also says that the store
    // refuses the file, and with which code.
    const std::string refused = " [the store refuses the file: " + utf8(u8"指定文件不是数据库文件") + " (-22)]";
    auto balance_with = [&](const std::string& name, auto edit) {
        std::string bytes = file_bytes(ye_);
        edit(bytes);
        std::string path = dir_ + "/" + name;
        put_file_bytes(path, bytes);
        return path;
    };
    struct Claim {
        std::string path;
        std::vector<std::string> out_lines;
    };
    std::vector<Claim> claims;
    // Lengths 1 to 3 are too short even for the id. Each must draw two messages, one for that and
    // one for disagreeing with the 8 bytes the fields make.
    for (int32_t length : {1, 2, 3}) {
        std::string path = balance_with("length" + std::to_string(length) + ".edb",
                                        [&](std::string& b) {
                                            put_i32(b, 24, length);
                                            // Offset 16 holds the record count. Twenty records of
                                            // at most 3 bytes need 60 bytes, which the padding on
                                            // the next line supplies, so the file is not short of
                                            // data for the count it claims.
                                            put_i32(b, 16, 20);  // enough records to fill a heap block
                                            b += std::string(60, 'x');
                                        });
        claims.push_back({path,
                          {path + ": header: record length " + std::to_string(length) +
                               " is shorter than the 4-byte record id" + refused,
                           path + ": header: record length " + std::to_string(length) +
                               ", but 4 + the widths of the fields make 8" + refused}});
    }
    // The largest 32-bit value, in a file that holds a single 8-byte record.
    std::string huge_length = balance_with("huge.edb", [](std::string& b) { put_i32(b, 24, 0x7FFFFFFF); });
    claims.push_back({huge_length, {huge_length + ": header: record length 2147483647, but 4 + the widths of the "
                                                  "fields make 8" + refused}});
    std::string capacity = broken_expenses("capacity.edb", [](std::string& b) {
        put_i32(b, 116 + 3 * 72 + 28, 0x7FFFFF00);  // the memo field
        // The record length is raised along with the capacity: the memo field starts at offset 66,
        // so the sum still matches the widths and still fits in 32 bits. What remains to be
        // reported is the capacity above 1024.
        put_i32(b, 24, 66 + 0x7FFFFF00);
    });
    claims.push_back({capacity, {capacity + ": field 4 " + utf8(u8"\"支出备注\"") +
                                 ": Text capacity 2147483392 is above 1024" + refused}});
    // The field's offset is stored 24 bytes into its entry. 0x7FFFFFF0 is 2147483632, and adding
    // the Integer width of 4 gives the end 2147483636 without passing the 32-bit limit.
    std::string far_field = balance_with("far.edb", [](std::string& b) { put_i32(b, 116 + 24, 0x7FFFFFF0); });
    claims.push_back({far_field, {far_field + ": field 1 " + utf8(u8"\"余额\"") +
                                  ": ends at 2147483636, beyond the record length 8" + refused}});

    for (const Claim& claim : claims) {
        SCOPED_TRACE(claim.path);
        Outcome check = run_edb({"check", claim.path});
        EXPECT_EQ(check.status, 1) << check.out << check.err;
        EXPECT_EQ(check.err, "");
        // The added line break pins the end of the message, so the refusal text must close the
        // line. The start is pinned by the path that each expected line begins with.
        for (const std::string& line : claim.out_lines) EXPECT_NE(check.out.find(line + "\n"), std::string::npos) << check.out;
        for (const char* command : {"info", "dump"}) {
            Outcome through_store = run_edb({command, claim.path});
            EXPECT_EQ(through_store.status, 1) << command;
            EXPECT_NE(through_store.err.find("(store error -22)"), std::string::npos) << through_store.err;
        }
    }
}

TEST_F(EdbTool, DumpQuotesAsRfc4180AndMarksDeletedRecords) {
    const std::string header = utf8(u8"支出时间,支出方式,支出金额,支出备注");
    const std::string first = utf8(u8"2024年3月5日14时7分9秒,午餐,25,无");
    // Quotes inside the field are doubled and the whole field is quoted. The line break within it
    // stays a bare \n, whereas rows end in \r\n.
    const std::string second = utf8(u8"2024年3月6日8时,交通,3,\"说明, \"\"引号\"\"\n第二行\"");
    const std::string third = utf8(u8"2024年3月7日,书,40,无");

    Outcome live = run_edb({"dump", zcgl_});
    EXPECT_EQ(live.status, 0) << live.err;
    // Whole-output equality, unlike the searches above: it also proves that the deleted third
    // record is left out and that nothing follows the last row.
    EXPECT_EQ(live.out, header + "\r\n" + first + "\r\n" + second + "\r\n");

    Outcome all = run_edb({"dump", zcgl_, "--deleted"});
    EXPECT_EQ(all.status, 0) << all.err;
    // --deleted does two things: it brings in the deleted row and adds a last column to every row,
    // the heading included.
    EXPECT_EQ(all.out, header + ",deleted\r\n" + first + ",no\r\n" + second + ",no\r\n" + third + ",yes\r\n");

    // --iso changes only the moments: zero-padded, midnight written out.
    Outcome iso = run_edb({"dump", zcgl_, "--deleted", "--iso"});
    EXPECT_EQ(iso.status, 0) << iso.err;
    EXPECT_EQ(iso.out, header + ",deleted\r\n" + utf8(u8"2024-03-05 14:07:09,午餐,25,无,no\r\n") +
                           utf8(u8"2024-03-06 08:00:00,交通,3,\"说明, \"\"引号\"\"\n第二行\",no\r\n") +
                           utf8(u8"2024-03-07 00:00:00,书,40,无,yes\r\n"));
}

// A writable open would repair the truncated file (lower its count, cut its
// length); the tool must leave it, and a sound file, exactly as they were.
TEST_F(EdbTool, NeverChangesTheFileItInspects) {
    std::string truncated = broken_expenses("truncated.edb", [](std::string& b) { b.resize(b.size() - 10); });
    for (const std::string& path : {zcgl_, truncated}) {
        // Access and modification time are both set far in the past, so a write during the run
        // would show as a changed time even if it came right after the file was created and put
        // back identical bytes.
        const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
        // Taken after the times are set and before the first run; all three commands are compared
        // with this same state, so a change made by one of them also fails the later ones.
        const std::string before = file_bytes(path);
        for (std::vector<std::string> args : {std::vector<std::string>{"info", path}, {"dump", path, "--deleted"},
                                              {"check", path}}) {
            SCOPED_TRACE(args[0] + " " + path);
            // The outcome is ignored on purpose: some of these runs end with status 1 on the
            // truncated file, and only the effect on the file matters here.
            run_edb(args);
            struct stat status {};
            ASSERT_EQ(stat(path.c_str(), &status), 0);
            // The access time is left out of the comparison, since merely reading a file may
            // update it.
            EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
            EXPECT_EQ(status.st_mtim.tv_nsec, 0);
            EXPECT_EQ(file_bytes(path), before);
        }
    }
}

}  // namespace
}  // namespace morvane
