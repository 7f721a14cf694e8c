/*
 * Spawns programs from owned copies of their arguments and environment, either with pipes for
 * line-by-line reading or run to the end for a yes-or-no result. A ChildProcess that could not
 * start keeps pid_ at -1, which its destructor takes as nothing to stop. Output read past the
 * current line waits in pending_ for the next read_line.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace morvane::testing {
namespace {

// The pointers lead into the strings themselves, so `texts` must stay alive and unchanged until
// posix_spawn has returned. The null at the end marks where argv and envp stop.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Polls every 10 ms, so a limit of 5000 allows about 500 tries. True means the child has been
// reaped and its pid must not be signalled again.
bool wait_with_limit(pid_t pid, int limit_ms) {
    for (int waited = 0; waited < limit_ms; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& extra_environment);

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extra_environment) {
    int to_child[2];
    int from_child[2];
    // O_CLOEXEC keeps the original pipe ends out of spawned programs, while the adddup2 copies on
    // descriptors 0 and 1 stay open in the child. Otherwise the child would hold a write end of
    // its own input and never see that input end.
    if (pipe2(to_child, O_CLOEXEC) != 0) return;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

    std::vector<std::string> argument_texts = arguments;
    std::vector<std::string> environment = environment_with(extra_environment);
    std::vector<char*> argv = pointers(argument_texts);
    std::vector<char*> envp = pointers(environment);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: while from_child[1] stayed open here, read_line would
    // never see the end of the output.
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
}

ChildProcess::~ChildProcess() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Five seconds to end on SIGTERM; SIGKILL cannot be caught, so the waitpid after it may
        // block. output_ closes only once the child is gone, so its last writes do not meet a
        // broken pipe.
        if (!wait_with_limit(pid_, 5000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (output_ >= 0) close(output_);
}

// One read may bring several lines or part of one, so pending_ is searched before each poll. The
// timeout starts anew with each poll, so a line that arrives in pieces may take longer than
// timeout_ms in all.
std::string ChildProcess::read_line(int timeout_ms) {
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd entry{output_, POLLIN, 0};
        if (output_ < 0 || poll(&entry, 1, timeout_ms) <= 0) return {};
        char buffer[4096];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0) return {};
        pending_.append(buffer, size_t(count));
    }
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra_environment) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    return environment;
}

bool run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_environment,
                 bool quiet) {
    std::vector<std::string> argument_texts = arguments;
    std::vector<char*> argv = pointers(argument_texts);
    std::vector<std::string> environment = environment_with(extra_environment);
    std::vector<char*> envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A program ended by a signal counts as failed; WEXITSTATUS has a meaning only after
    // WIFEXITED.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace morvane::testing
