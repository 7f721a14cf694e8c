/*
 * Turns a MailMessage into the bytes that are sent: header_block gives the headers up to their
 * closing empty line, and body_block gives the base64 text that follows. Display names and the
 * subject pass through encode_header_text, which leaves ASCII alone and otherwise builds encoded
 * words. No state is kept between calls, so the two blocks can be built in either order.
 */
#include "feedback/mail_message.h"

#include <cstdio>
#include <cstdlib>

#include "feedback/base64.h"
#include "values/gbk.h"

namespace morvane {
namespace {

// An encoded word holds at most 62 base64 characters, which is 45 bytes.
constexpr size_t encoded_word_bytes = 45;
constexpr size_t body_line_length = 76;

// The cast matters where char is signed: a GBK byte would be negative there and pass as ASCII. An
// empty text counts as ASCII.
bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void append_encoded_words(std::string_view text, Text& out) {
    if (text.size() <= encoded_word_bytes) {
        // Only the first word finds `out` empty, so the caller must pass an empty text or the
        // value would begin with a fold.
        if (!out.empty()) out += "\r\n ";
        out += "=?gb2312?B?";
        out += base64_encode(text);
        out += "?=";
        return;
    }
    // Halving keeps the pieces similar in length: 100 bytes that can be cut at 50 become two of
    // 50, then four words of 25. A cut inside a two-byte character would break it, as each word is
    // decoded by itself.
    const size_t cut = gbk_whole_prefix(text, text.size() / 2);
    append_encoded_words(text.substr(0, cut), out);
    append_encoded_words(text.substr(cut), out);
}

Text mailbox_text(const Mailbox& mailbox) {
    if (mailbox.display_name.empty()) return mailbox.address;
    return encode_header_text(mailbox.display_name) + " <" + mailbox.address + ">";
}

Text mailbox_list_text(const std::vector<Mailbox>& list) {
    Text out;
    for (const Mailbox& mailbox : list) {
        if (!out.empty()) out += ",";
        out += mailbox_text(mailbox);
    }
    return out;
}

}  // namespace

Text encode_header_text(std::string_view text) {
    if (is_ascii(text)) return Text(text);
    Text out;
    append_encoded_words(text, out);
    return out;
}

Text date_header_text(std::time_t moment) {
    // Fixed English names, because strftime would follow the process locale.
    static constexpr const char* day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&moment, &local);
    // tm_gmtoff already holds the daylight-saving shift while it is in effect.
    const long offset_minutes = local.tm_gmtoff / 60;
    // The sign is printed apart from the digits: -12600 seconds are -210 minutes, magnitude 210,
    // and so "-0330".
    const long magnitude = std::labs(offset_minutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d %c%02ld%02ld", day_names[local.tm_wday % 7],
                  local.tm_mday, month_names[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset_minutes >= 0 ? '+' : '-', magnitude / 60, magnitude % 60);
    return text;
}

// Nobody in `bcc` is named here, as the headers reach every recipient.
Text header_block(const MailMessage& message, std::time_t moment) {
    Text out = "From: " + mailbox_text(message.sender) + "\r\n";
    out += "To: " + mailbox_list_text(message.to) + "\r\n";
    if (!message.cc.empty()) out += "Cc: " + mailbox_list_text(message.cc) + "\r\n";
    out += "Subject: " + encode_header_text(message.subject) + "\r\n";
    out += "Date: " + date_header_text(moment) + "\r\n";
    if (!message.message_id.empty()) out += "Message-ID: " + message.message_id + "\r\n";
    if (!message.reply_address.address.empty()) out += "Reply-To: " + mailbox_text(message.reply_address) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-type: text/plain; charset=\"";
    out += is_ascii(message.body) ? "us-ascii" : "gb2312";
    out += "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "\r\n";
    return out;
}

Text body_block(std::string_view body) {
    const Text encoded = base64_encode(body);
    Text out;
    // Two bytes for each full line and two for the last line end: 80 characters need 84 bytes, and
    // 86 are reserved.
    out.reserve(encoded.size() + encoded.size() / body_line_length * 2 + 4);
    // A full line is ended at once; the final line end then ends a short
    // last line, or stands as an empty line after a full one.
    for (size_t at = 0; at < encoded.size(); at += body_line_length) {
        out.append(encoded, at, body_line_length);
        if (at + body_line_length <= encoded.size()) out += "\r\n";
    }
    // An empty body gives this line end alone; 57 bytes give 76 characters, their line end and an
    // empty line.
    out += "\r\n";
    return out;
}

}  // namespace morvane
