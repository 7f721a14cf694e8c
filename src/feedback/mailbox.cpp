/*
 * Splits an address text at commas and semicolons into mailboxes, each a bare address or a name
 * followed by the address in angle brackets.
 */
#include "feedback/mailbox.h"

namespace morvane {
namespace {

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    return text;
}

// False when the piece is malformed.
bool parse_piece(std::string_view piece, Mailbox& mailbox) {
    const size_t open = piece.find('<');
    if (open == std::string_view::npos) {
        mailbox = {Text(), Text(trim_white_space(piece))};
        return true;
    }
    const size_t close = piece.find('>');
    // Looks at the first ">" of the piece, so "a> <b>" is malformed. Text after the closing
    // bracket is dropped.
    if (close == std::string_view::npos || close < open) return false;
    mailbox = {Text(trim_white_space(piece.substr(0, open))),
               Text(trim_white_space(piece.substr(open + 1, close - open - 1)))};
    return true;
}

}  // namespace

bool parse_address_text(std::string_view text, std::vector<Mailbox>& out) {
    std::vector<Mailbox> found;
    size_t start = 0;
    // "<=" allows an empty last piece. For "a;b" the starts are 0 and 2, and the next, 4, is past
    // the size 3 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos) end = text.size();
        Mailbox mailbox;
        if (!parse_piece(text.substr(start, end - start), mailbox)) return false;
        // Pieces without an address are skipped, so "a;;b" gives two mailboxes and an empty text
        // none, both with true.
        if (!mailbox.address.empty()) found.push_back(std::move(mailbox));
        start = end + 1;
    }
    // Appended only after every piece has parsed, so on false `out` is unchanged.
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

}  // namespace morvane
