// The one text/plain MIME message that the client sends: its parts, and the
// exact bytes of its header block and its base64 body.
#pragma once

#include <ctime>
#include <string_view>
#include <vector>

#include "feedback/mailbox.h"
#include "values/typed_value.h"

namespace morvane {

struct MailMessage {
    Mailbox sender;
    Mailbox reply_address;
    Text subject;
    Text body;  // GBK bytes, sent as they are
    std::vector<Mailbox> to;
    std::vector<Mailbox> cc;
    std::vector<Mailbox> bcc;
    Text message_id;  // with its angle brackets; no header when empty
};

// A header text as it goes on the wire: unchanged when it is ASCII, else
// gb2312 encoded words of at most 45 bytes each, cut on character
// boundaries and folded with "\r\n ".
Text encode_header_text(std::string_view text);

// The Date header value of a moment in local time, e.g.
// "Tue, 17 Apr 2012 09:05:03 +0800".
Text date_header_text(std::time_t moment);

// "From:" through the empty line that ends the headers, dated `moment`; the
// Message-ID follows the Date.
Text header_block(const MailMessage& message, std::time_t moment);

// The base64 of the body in lines of 76 characters, each full line ended by
// "\r\n", then one more "\r\n": an encoding that fills its last line exactly
// is followed by an empty line.
Text body_block(std::string_view body);

}  // namespace morvane
