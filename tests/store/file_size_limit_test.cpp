// A process under a file-size limit (ulimit -f): a write beyond it would send
// SIGXFSZ and end the program in the middle of a change; the store reports a
// full disk instead, and every change stays whole.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "store_test_support.h"
#include "values/text_form.h"

namespace morvane::testing {
namespace {

using FileSizeLimit = StoreTest;

// A child appending whole records past its limit: it ends by itself, having
// seen -14, and the file holds only whole records.
TEST_F(FileSizeLimit, AWriteBeyondTheLimitFailsWithTheStoresFullDiskCode) {
    ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (!open_record_file("zcgl.edb")) _exit(10);
        for (int i = 0; i < 100; ++i)
            if (!append_record({{"支出金额", TypedValue::of_integer(i)}, {"支出备注", TypedValue::of_text("memo")}}))
                _exit(store_error_code() == -14 ? 0 : 11);
        _exit(12);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no open, 11: another code, 12: no failure";

    ASSERT_TRUE(open_record_file("zcgl.edb"));
    const int32_t count = record_count();
    EXPECT_EQ(count, (4096 - 404) / 166);
    go_to_first_record();
    for (int32_t i = 0; i < count; ++i, skip_records(1))
        EXPECT_EQ(format_value(read_field("支出备注")), "memo") << i;
    close_record_file();
    EXPECT_EQ(file_bytes(path("zcgl.edb")).size(), 404u + count * 166u);
}

}  // namespace
}  // namespace morvane::testing
