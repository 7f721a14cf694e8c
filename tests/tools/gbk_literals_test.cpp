// morvane_gbk_literals run as a child process on small sources: which
// literals turn into GBK escapes, which stay as written, and the refusal of
// a character GBK lacks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// C linkage makes this the global variable of the C library despite the unnamed namespace.
// posix_spawn receives it so that the tool runs in this process's environment.
extern "C" char** environ;

// The inputs and expected outputs hold UTF-8 and backslashes as plain text,
// so they are written as u8 raw literals, which the converter leaves alone.
std::string text(const char8_t* utf8) { return reinterpret_cast<const char*>(utf8); }

// A file that cannot be opened reads as an empty string. Binary mode keeps the bytes as they are,
// CRLF included.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// status stays -1 when the tool could not start or was ended by a signal, so it matches neither
// success (0) nor refusal (1). copy_exists tells a missing copy from an empty one.
struct ToolRun {
    int status = -1;
    std::string copy, errors;
    bool copy_exists = false;
};

class GbkLiteralsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("gbk_literals_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool and waits for it. The paths are the same in each call, so a copy from an
    // earlier call in one test is still there when the tool starts again. Nothing here creates
    // "out": a successful run depends on the tool making it.
    ToolRun convert(const std::string& source) {
        const fs::path input = dir_ / "input.cpp", copy = dir_ / "out" / "input.cpp", errors = dir_ / "errors.txt";
        // The temporary stream closes at the end of this statement, so the source is fully written
        // before the child starts.
        std::ofstream(input, std::ios::binary) << source;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string program = MORVANE_GBK_LITERALS_PATH;
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(input.c_str()),
                        const_cast<char*>(copy.c_str()), nullptr};
        pid_t child = 0;
        ToolRun run;
        if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.copy_exists = fs::exists(copy);
        if (run.copy_exists) run.copy = read_all(copy);
        run.errors = read_all(errors);
        return run;
    }

    std::string line_directive() const { return "#line 1 \"" + (dir_ / "input.cpp").string() + "\"\n"; }

    fs::path dir_;
};

TEST_F(GbkLiteralsTest, NarrowLiteralsBecomeGbkEscapesAndTheRestStaysAsWritten) {
    const struct {
        const char* what;
        const char8_t* source;
        // An octal escape ends after three digits, so "元1a" can become \324\2521a with 1a still
        // plain text; a hex escape would swallow the 1a. Raw literals interpret no escapes, so
        // they are closed, joined to an ordinary literal and reopened.
        const char8_t* expected;
    } cases[] = {
        {"plain literal", u8R"(f("自定义\r\n");)", u8R"(f("\327\324\266\250\322\345\r\n");)"},
        {"a digit after a character stays outside its escape", u8R"(f("元1a");)", u8R"(f("\324\2521a");)"},
        {"character literal", u8R"(c = 'é';)", u8R"(c = '\250\246';)"},
        {"universal character name", u8R"(f("\u5143");)", u8R"(f("\324\252");)"},
        {"other escapes untouched", u8R"(f("\x41\"元\\");)", u8R"(f("\x41\"\324\252\\");)"},
        {"u8, u, U and L literals", u8R"(f(u8"元", u"元", U'元', L"元");)", u8R"(f(u8"元", u"元", U'元', L"元");)"},
        {"joined with a prefixed literal", u8R"(f("元" /* */ "元" u"", u"" "元");)",
         u8R"(f("元" /* */ "元" u"", u"" "元");)"},
        {"Qt's UTF-16 literal macro", u8R"(f(QStringLiteral(("元")), "元");)",
         u8R"(f(QStringLiteral(("元")), "\324\252");)"},
        {"raw literal cut around the characters", u8"R\"x(a元\n元\")x\"", u8"R\"x(a)x\" \"\\324\\252\" R\"x(\n)x\" \"\\324\\252\" R\"x(\")x\""},
        {"prefixed raw literal", u8R"--(f(u8R"(元)");)--", u8R"--(f(u8R"(元)");)--"},
        {"comments and digit separators", u8"// \"元\"\n/* '元' */ n = 1'000; c = '元';",
         u8"// \"元\"\n/* '元' */ n = 1'000; c = '\\324\\252';"},
        {"a macro's literal", u8"#define BALANCE \"余额：\"\n", u8R"(#define BALANCE "\323\340\266\356\243\272")" "\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = convert(text(c.source));
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.errors;
        EXPECT_EQ(run.copy, line_directive() + text(c.expected)) << c.what;
    }
}

TEST_F(GbkLiteralsTest, ACharacterGbkLacksIsAnErrorNamingFileAndLineAndLeavesNoCopy) {
    ASSERT_EQ(convert("int a;\n").status, 0);  // an earlier copy, which must not survive
    const ToolRun run = convert(text(u8"int a;\n// 😀 in a comment is fine\nf(\"a😀\");\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find((dir_ / "input.cpp").string() + ":3: error:"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(text(u8"😀")), std::string::npos) << run.errors;
    EXPECT_FALSE(run.copy_exists);
}

// This file itself was compiled from a copy: the #line directive keeps its own name.
TEST_F(GbkLiteralsTest, ACompiledCopyKeepsTheNameOfItsSource) {
    EXPECT_EQ(fs::path(__FILE__), fs::path(MORVANE_SOURCE_DIR) / "tests/tools/gbk_literals_test.cpp");
    // Holds only if this source went through the conversion before compiling: the left side is
    // then the GBK bytes that the right side spells out, two for each character.
    EXPECT_EQ(std::string("自定义\r\n"), "\xD7\xD4\xB6\xA8\xD2\xE5\r\n");
}

}  // namespace
