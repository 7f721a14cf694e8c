/*
 * Joins a time stamp and a random number to a domain; the sender's domain is tried first, then the
 * host name, and either is used only if it passes the character check, so the fixed fallback needs
 * none.
 */
#include "feedback/message_id.h"

#include <unistd.h>

#include <cstdio>
#include <random>

namespace morvane {
namespace {

// Letters, digits, dots and hyphens only: anything else would break the
// header or leak odd bytes into it.
bool is_plain_domain(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (const char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

Text message_id_domain(std::string_view sender_address) {
    const size_t at = sender_address.rfind('@');
    if (at != std::string_view::npos && is_plain_domain(sender_address.substr(at + 1)))
        return Text(sender_address.substr(at + 1));
    // The last byte is withheld from gethostname and stays zero, so a name cut to fit still ends
    // properly when read as a string.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0 && is_plain_domain(name)) return name;
    return "localhost";
}

}  // namespace

Text new_message_id(std::string_view sender_address, std::time_t moment) {
    std::tm utc{};
    gmtime_r(&moment, &utc);
    std::random_device random;
    const unsigned long long unique = (static_cast<unsigned long long>(random()) << 32) | random();
    char left[64];
    // Zero padding keeps the widths fixed: 14 digits, a dot and 16 hex digits make 31 characters
    // for a four-digit year.
    std::snprintf(left, sizeof left, "%04d%02d%02d%02d%02d%02d.%016llx", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, unique);
    Text id = "<";
    id.append(left).append("@").append(message_id_domain(sender_address)).append(">");
    return id;
}

}  // namespace morvane
