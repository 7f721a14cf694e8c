// Opens a session with the process-wide client over implicit TLS and ends
// the process without ending the session, so that a test can see what the
// end of the process says to the server.
// Usage: mail_exit_probe HOST PORT USER CA_FILE return|exit
// (the password comes from MAIL_TEST_PASSWORD).
#include <cstdlib>
#include <string>

#include "feedback/smtp_client.h"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const char* password = std::getenv("MAIL_TEST_PASSWORD");
    morvane::SmtpClient& client = morvane::smtp_client();
    client.set_security(morvane::MailSecurity::Implicit, argv[4]);
    if (!client.open_session(argv[1], std::atoi(argv[2]), argv[3], password != nullptr ? password : "")) return 3;
    if (std::string(argv[5]) == "exit") std::exit(0);
    return 0;
}
