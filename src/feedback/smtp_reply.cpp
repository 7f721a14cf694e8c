/*
 * Works on the text received so far and keeps no state between calls, so both steps can run again
 * as the text grows. The completeness test looks at the last line alone, while the split walks the
 * whole text from one carriage return to the next and leaves out an unfinished tail.
 */
#include "feedback/smtp_reply.h"

namespace morvane {
namespace {

// The cast keeps bytes from 0x80 up, negative where char is signed, from being trimmed as blanks.
bool is_below_exclamation_mark(char c) { return static_cast<unsigned char>(c) < '!'; }

std::string_view last_line(std::string_view received) {
    const size_t last_cr = received.rfind('\r');
    if (last_cr == std::string_view::npos) {
        const size_t last_lf = received.rfind('\n');
        return last_lf == std::string_view::npos ? received : received.substr(last_lf + 1);
    }
    // Text after the last carriage return is ignored: "250-A\r\n250 B" still yields "250-A", so
    // the reply counts as incomplete until the second line's own carriage return arrives.
    const std::string_view before = received.substr(0, last_cr);
    const size_t previous_break = before.find_last_of("\r\n");
    return previous_break == std::string_view::npos ? before : before.substr(previous_break + 1);
}

int leading_number(std::string_view line) {
    int code = -1;
    for (const char c : line) {
        // Stopping above 99999999 leaves room for one more digit, so the result is at most
        // 999999999 and fits an int.
        if (c < '0' || c > '9' || code > 99999999) break;
        code = (code < 0 ? 0 : code * 10) + (c - '0');
    }
    return code;
}

}  // namespace

bool reply_is_complete(std::string_view received, int& code) {
    const std::string_view line = last_line(received);
    if (line.size() < 4 || line[3] != ' ') return false;
    code = leading_number(line);
    return true;
}

std::vector<SmtpExtension> split_reply_lines(std::string_view received) {
    std::vector<SmtpExtension> lines;
    size_t start = 0;
    for (size_t cr = received.find('\r'); cr != std::string_view::npos; cr = received.find('\r', start)) {
        std::string_view line = received.substr(start, cr - start);
        start = cr + 1;
        // The line feed of the previous line end belongs to no line.
        if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
        if (line.size() <= 4) continue;
        line.remove_prefix(4);
        while (!line.empty() && is_below_exclamation_mark(line.front())) line.remove_prefix(1);
        while (!line.empty() && is_below_exclamation_mark(line.back())) line.remove_suffix(1);
        const size_t space = line.find(' ');
        // A line with only blanks after its first four characters also ends here, as an entry with
        // an empty keyword.
        if (space == std::string_view::npos) {
            lines.push_back({Text(line), Text()});
            continue;
        }
        std::string_view parameters = line.substr(space + 1);
        while (!parameters.empty() && is_below_exclamation_mark(parameters.front())) parameters.remove_prefix(1);
        lines.push_back({Text(line.substr(0, space)), Text(parameters)});
    }
    return lines;
}

Text reply_line_text(const SmtpExtension& line) {
    if (line.parameters.empty()) return line.keyword;
    return line.keyword + " " + line.parameters;
}

}  // namespace morvane
