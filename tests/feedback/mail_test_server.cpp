/*
 * Runs the Python mail server as a child process and reads back what it records. The constructor
 * turns the options into arguments, starts the child and waits for its READY line, so a nonzero
 * port means that clients may connect. Afterwards the two sides share only the output directory,
 * whose files are read afresh on each call.
 */
#include "mail_test_server.h"

#include <fstream>
#include <sstream>

namespace morvane::testing {
namespace {

const std::string python_program = "/usr/bin/python3";  // Debian's, which has aiosmtpd

}  // namespace

MailTestServer::MailTestServer(const std::string& out_directory, const MailServerOptions& options)
    : out_(out_directory) {
    std::vector<std::string> arguments = {python_program, MORVANE_MAIL_TEST_SERVER, "--tls", options.tls,
                                          "--user", options.user, "--out", out_};
    if (options.tls != "none")
        arguments.insert(arguments.end(), {"--cert", options.certificate_file, "--key", options.key_file});
    for (const std::string& mechanism : options.excluded_mechanisms)
        arguments.insert(arguments.end(), {"--exclude", mechanism});
    // The password goes by environment, never on a command line others can read.
    process_ = std::make_unique<ChildProcess>(arguments,
                                              std::vector<std::string>{"MAIL_TEST_PASSWORD=" + options.password});
    const std::string ready = process_->read_line(20000);
    // "READY 2525" gives port 2525; any other line leaves the port at 0.
    if (ready.starts_with("READY ")) port_ = std::stoi(ready.substr(6));
}

std::map<std::string, std::string> MailTestServer::message(int n) const {
    std::map<std::string, std::string> fields;
    std::istringstream lines(read_whole_file(out_ + "/message-" + std::to_string(n) + ".txt"));
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are skipped, and a repeated field keeps its last value.
        const size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::string MailTestServer::events() const { return read_whole_file(out_ + "/events.txt"); }

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char would index before the table. 0xe5 gives "e5".
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A file that cannot be opened reads as an empty string, which is how message() comes to return an
// empty map.
std::string read_whole_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

}  // namespace morvane::testing
