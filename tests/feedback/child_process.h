// A program started by a test, with a pipe to its standard input (closed
// when the test lets go of it) and one from its standard output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morvane::testing {

class ChildProcess {
public:
    // Starts `arguments[0]` (a full path) with the current environment plus
    // `extra_environment` ("NAME=value" entries).
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_environment);
    // Stops the program (SIGTERM, then SIGKILL) and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line the program prints, without its line end; empty when it
    // printed nothing for `timeout_ms` or ended.
    std::string read_line(int timeout_ms);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

// Runs a program to its end, with the current environment plus
// `extra_environment`; true when it exited with 0. A quiet program's output
// is thrown away.
bool run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_environment = {},
                 bool quiet = true);

}  // namespace morvane::testing
