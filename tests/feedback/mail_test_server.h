// A real SMTP server for tests: Debian's aiosmtpd (smtp_test_server.py) as a
// child process on a free loopback port, taking AUTH LOGIN and PLAIN for one
// user. Each delivered message is summarised in a file of its own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace morvane::testing {

struct MailServerOptions {
    std::string tls = "none";  // none, starttls or implicit
    std::string user;
    std::string password;
    std::string certificate_file;  // with tls other than none
    std::string key_file;
    std::vector<std::string> excluded_mechanisms;
};

class MailTestServer {
public:
    // Starts the server, writing what it receives into `out_directory`
    // (which must exist); port() is 0 when it did not come up.
    MailTestServer(const std::string& out_directory, const MailServerOptions& options);

    int port() const { return port_; }

    // The summary of the n-th delivered message (from 1): field=value pairs
    // such as subject_hex and body_hex; empty when none came.
    std::map<std::string, std::string> message(int n) const;

    // The server's log of commands and logins.
    std::string events() const;

private:
    std::string out_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// The bytes as lower-case hexadecimal, as the server's summaries give them.
std::string hex(const std::string& bytes);

std::string read_whole_file(const std::string& path);

}  // namespace morvane::testing
