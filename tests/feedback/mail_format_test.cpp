// The pure parts of mail: base64, address texts, encoded words, the Date
// header, the header block and body lines, and the reading of replies.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "feedback/base64.h"
#include "feedback/mail_message.h"
#include "feedback/mailbox.h"
#include "feedback/message_id.h"
#include "feedback/smtp_reply.h"

namespace morvane {
namespace {

// The lengths cover each padding case: one byte left over gives "==", two give "=", none gives no
// padding. The last vector has bytes above 0x7F, which would come out wrong if they were
// sign-extended: 0xFF 0xFE 0xFD splits into 63, 63, 59, 61, that is "//79".
TEST(Base64Test, MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& [plain, encoded] : vectors) EXPECT_EQ(base64_encode(plain), encoded) << plain;
}

// `mailboxes` holds what parsing should add, and is ignored when `well_formed` is false.
struct ParseCase {
    const char* text;
    bool well_formed;
    std::vector<Mailbox> mailboxes;
};

// Empty pieces between separators and an empty "<>" add nothing yet are well formed, and text
// after the closing bracket is dropped. Brackets that are unpaired or in the wrong order make the
// whole text malformed.
TEST(AddressTextTest, CutsAtSeparatorsAndReadsNamesAndAddresses) {
    const ParseCase cases[] = {
        {"a@example.com, Bee <b@example.com>;", true, {{"", "a@example.com"}, {"Bee", "b@example.com"}}},
        {"  <c@example.com>  ", true, {{"", "c@example.com"}}},
        {"作者 Tesbo < t@example.com >", true, {{"作者 Tesbo", "t@example.com"}}},
        {"a@example.com,,b@example.com", true, {{"", "a@example.com"}, {"", "b@example.com"}}},
        {"Nobody <>; ;", true, {}},
        {"", true, {}},
        {"Bee <b@example.com> trailing", true, {{"Bee", "b@example.com"}}},
        {">a@example.com<", false, {}},
        {"Bee <b@example.com", false, {}},
        {"a@example.com; x>y<z", false, {}},
    };
    for (const ParseCase& c : cases) {
        std::vector<Mailbox> out = {{"kept", "kept@example.com"}};
        EXPECT_EQ(parse_address_text(c.text, out), c.well_formed) << c.text;
        std::vector<Mailbox> expected = {{"kept", "kept@example.com"}};
        if (c.well_formed) expected.insert(expected.end(), c.mailboxes.begin(), c.mailboxes.end());
        EXPECT_EQ(out, expected) << c.text;
    }
}

// The bytes inside encoded words, or nothing when the text is not made of
// "=?gb2312?B?...?=" words folded with "\r\n ".
std::optional<std::vector<std::string>> decode_words(const std::string& header) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> words;
    size_t at = 0;
    while (at < header.size()) {
        if (!words.empty()) {
            if (header.compare(at, 3, "\r\n ") != 0) return std::nullopt;
            at += 3;
        }
        if (header.compare(at, 11, "=?gb2312?B?") != 0) return std::nullopt;
        at += 11;
        const size_t end = header.find("?=", at);
        // An encoded word may have at most 75 characters; the 11 of the opening and the 2 of the
        // closing leave 62. Base64 comes in fours, so 60 are usable, which carry 45 bytes.
        if (end == std::string::npos || end - at > 62) return std::nullopt;
        std::string bytes;
        uint32_t bits = 0;
        int count = 0;
        for (size_t i = at; i < end && header[i] != '='; ++i) {
            bits = bits << 6 | uint32_t(alphabet.find(header[i]));
            // Each character adds six bits, and once eight or more wait, the oldest eight leave as
            // a byte. For "Zg==", 25 and 32 make 1632 in 12 bits; shifted right by 4 that is 102,
            // 'f', and the four bits left over are dropped.
            if ((count += 6) >= 8) bytes += char(bits >> (count -= 8) & 0xFF);
        }
        words.push_back(bytes);
        at = end + 2;
    }
    return words;
}

TEST(EncodedWordsTest, AsciiStaysAsItIs) {
    EXPECT_EQ(encode_header_text("Hello, world (BUG #1)"), "Hello, world (BUG #1)");
}

// One Chinese character puts the whole text into the word, its ASCII part included. The expected
// bytes are GB2312, two for each Chinese character, so the string literals of these tests must be
// compiled to that encoding. The 19 bytes give 28 base64 characters, so no halving is needed.
TEST(EncodedWordsTest, FeedbackSubjectIsOneWord) {
    EXPECT_EQ(encode_header_text("Morvane相关建议\\BUG"), "=?gb2312?B?TW9ydmFuZc/gudi9qNLpXEJVRw==?=");
}

// 46 bytes need 64 base64 characters, over the limit of 62, so the text is halved. After "ab" the
// characters start at even offsets, so the cut moves back from 23 to 22 and leaves words of 22 and
// 24 bytes.
TEST(EncodedWordsTest, HalvingMovesACutOffTheMiddleOfACharacter) {
    std::string text = "ab";
    for (int i = 0; i < 22; ++i) text += "汉";  // 46 bytes; byte 23 is the second half of a character
    const auto words = decode_words(encode_header_text(text));
    ASSERT_TRUE(words.has_value());
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[0].size(), 22u);
    EXPECT_EQ((*words)[0] + (*words)[1], text);
}

TEST(EncodedWordsTest, LongTextIsHalvedUntilEveryWordFits) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "字";  // 200 bytes: halves of 100, 50, then 24 and 26
    const std::string header = encode_header_text(text);
    const auto words = decode_words(header);
    ASSERT_TRUE(words.has_value()) << header;
    ASSERT_EQ(words->size(), 8u);
    std::string joined;
    for (const std::string& word : *words) {
        // An even size means that no two-byte character was split between words, so each word can
        // be decoded alone.
        EXPECT_EQ(word.size() % 2, 0u);
        EXPECT_LE(word.size(), 45u);
        joined += word;
    }
    EXPECT_EQ(joined, text);
}

// Sets the time zone of the whole process and puts the old one back at the end of the scope, so
// that later tests are not affected. tzset makes the C library take up each change.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        // The value is copied because the later setenv may invalidate the pointer from getenv. The
        // optional tells an unset TZ, which is unset again, from an empty one.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (previous_) setenv("TZ", previous_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

// 17 April 2012, 01:05:03 UTC.
constexpr std::time_t april_moment = 1334624703;

// The sign in a POSIX TZ text counts hours west of UTC, the reverse of the header's: "CST-8" is
// +0800. The western zones also move the moment to the day before, so the weekday and day must
// come from local time: 01:05:03 less 3:30 is 21:35:03 on Monday.
TEST(DateHeaderTest, WritesTheLocalTimeAndItsZone) {
    const std::pair<const char*, const char*> zones[] = {
        {"CST-8", "Tue, 17 Apr 2012 09:05:03 +0800"},
        {"NST3:30", "Mon, 16 Apr 2012 21:35:03 -0330"},
        {"IST-5:30", "Tue, 17 Apr 2012 06:35:03 +0530"},
        {"UTC0", "Tue, 17 Apr 2012 01:05:03 +0000"},
        {"EST5EDT,M3.2.0,M11.1.0", "Mon, 16 Apr 2012 21:05:03 -0400"},  // daylight saving in effect
    };
    for (const auto& [zone, expected] : zones) {
        TimeZoneScope scope(zone);
        EXPECT_EQ(date_header_text(april_moment), expected) << zone;
    }
}

// The bcc address is set but must not appear, or each recipient would see it. Recipients are
// joined by a comma without a space, and an address without a name stands without brackets. With
// Chinese text the charset is gb2312, and the empty line at the end parts the headers from the
// body.
TEST(HeaderBlockTest, HoldsEveryHeaderInOrder) {
    TimeZoneScope scope("CST-8");
    MailMessage message;
    message.sender = {"", "feedback@example.com"};
    message.reply_address = {"回复", "reply@example.com"};
    message.subject = "Morvane相关建议\\BUG";
    message.body = "建议";
    message.to = {{"作者", "author@example.com"}, {"", "second@example.com"}};
    message.cc = {{"", "cc@example.com"}};
    message.bcc = {{"", "hidden@example.com"}};
    EXPECT_EQ(header_block(message, april_moment),
              "From: feedback@example.com\r\n"
              "To: =?gb2312?B?1/fV3w==?= <author@example.com>,second@example.com\r\n"
              "Cc: cc@example.com\r\n"
              "Subject: =?gb2312?B?TW9ydmFuZc/gudi9qNLpXEJVRw==?=\r\n"
              "Date: Tue, 17 Apr 2012 09:05:03 +0800\r\n"
              "Reply-To: =?gb2312?B?u9i4tA==?= <reply@example.com>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-type: text/plain; charset=\"gb2312\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n");
}

// An empty cc list or reply address leaves out its whole line. With nothing but ASCII the charset
// becomes us-ascii and the names stay plain, but the body is still announced as base64.
TEST(HeaderBlockTest, AsciiBodyWithoutCcOrReplyAddress) {
    TimeZoneScope scope("UTC0");
    MailMessage message;
    message.sender = {"Me", "me@example.com"};
    message.subject = "Hello";
    message.body = "plain words";
    message.to = {{"", "author@example.com"}};
    EXPECT_EQ(header_block(message, april_moment),
              "From: Me <me@example.com>\r\n"
              "To: author@example.com\r\n"
              "Subject: Hello\r\n"
              "Date: Tue, 17 Apr 2012 01:05:03 +0000\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-type: text/plain; charset=\"us-ascii\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n");
}

// The searched text runs from the Date line to MIME-Version, so it pins the place of the header as
// well as its presence. The tests above set no id and expect no Message-ID line.
TEST(HeaderBlockTest, TheMessageIdFollowsTheDate) {
    TimeZoneScope scope("UTC0");
    MailMessage message;
    message.sender = {"", "me@example.com"};
    message.subject = "Hello";
    message.to = {{"", "author@example.com"}};
    message.message_id = "<20120417010503.0123456789abcdef@example.com>";
    EXPECT_NE(header_block(message, april_moment)
                  .find("Date: Tue, 17 Apr 2012 01:05:03 +0000\r\n"
                        "Message-ID: <20120417010503.0123456789abcdef@example.com>\r\n"
                        "MIME-Version: 1.0\r\n"),
              std::string::npos);
}

// The right side is the sender's domain where it may stand in a header;
// else the host's name (or "localhost"), never stray bytes.
TEST(MessageIdTest, HoldsTheMomentRandomBitsAndAPlainDomain) {
    // The zeroed array and the length one short of its size keep the name terminated even if
    // gethostname cuts it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::regex plain_host("[A-Za-z0-9.-]+");
    const std::string fallback = std::regex_match(host, plain_host) ? host : "localhost";
    const std::pair<const char*, std::string> cases[] = {
        {"feedback@example.com", "example.com"},
        {"a@b@mail.example.org", "mail.example.org"},
        {"no-domain", fallback},
        {"", fallback},
        {"x@exa mple.com", fallback},
        {"x@例子.中国", fallback},
        {"x@example.com>\r\nBcc: y", fallback},
        {"x@.example.com.", fallback},
    };
    for (const auto& [sender, domain] : cases) {
        const std::string id = new_message_id(sender, april_moment);
        // The 14 digits are april_moment in UTC; no TimeZoneScope is set here, so local time would
        // make the test depend on the machine. In this regex '.' matches no line break, so one
        // inside the id fails too.
        EXPECT_TRUE(std::regex_match(id, std::regex("<20120417010503\\.[0-9a-f]{16}@(.*)>"))) << id;
        EXPECT_TRUE(id.ends_with("@" + domain + ">")) << sender << " gave " << id;
    }
    // Sender and moment are the same, so only the 16 hexadecimal digits can tell the two ids
    // apart.
    EXPECT_NE(new_message_id("a@example.com", april_moment), new_message_id("a@example.com", april_moment));
}

TEST(BodyBlockTest, BreaksTheBase64Into76CharacterLines) {
    const std::string body(120, 'x');  // 160 base64 characters: 76, 76 and 8
    // 57 bytes make exactly 76 base64 characters without padding, so each full line can be encoded
    // on its own and compared.
    const std::string line = base64_encode(std::string(57, 'x'));
    EXPECT_EQ(body_block(body), line + "\r\n" + line + "\r\n" + base64_encode(std::string(6, 'x')) + "\r\n");
    // 114 bytes fill two lines exactly, and the block then ends with an empty line; the shorter
    // last line above has none after it.
    EXPECT_EQ(body_block(std::string(114, 'x')), line + "\r\n" + line + "\r\n\r\n");
}

// `code` is compared only for a complete reply; -1 stands for a finished line that does not start
// with a number.
struct ReplyCase {
    const char* received;
    bool complete;
    int code;
};

// A hyphen after the code announces more lines, a space marks the last. When two replies have
// arrived together, the code of the later one counts: 354, not 220.
TEST(ReplyTest, IsCompleteWhenTheLastLineHasASpaceAfterItsCode) {
    const ReplyCase cases[] = {
        {"", false, 0},
        {"25", false, 0},
        {"250 ok", true, 250},  // before any carriage return, the text after the last line feed counts
        {"250-first\r\n", false, 0},
        {"250-first\r\n250 last", false, 0},  // the last line ended by a carriage return is still "250-first"
        {"250-first\r\n250 last\r\n", true, 250},
        {"220 a\r\n354 b\r\n", true, 354},
        {"abc def\r\n", true, -1},
    };
    for (const ReplyCase& c : cases) {
        int code = 0;
        EXPECT_EQ(reply_is_complete(c.received, code), c.complete) << c.received;
        if (c.complete) {
            EXPECT_EQ(code, c.code) << c.received;
        }
    }
}

// Four lines give three entries, since "250 " has nothing after its code and is dropped. The run
// of spaces and tab after AUTH belongs to neither part, and reply_line_text puts a single space
// there, or none when there are no parameters.
TEST(ReplyTest, SplitsLinesIntoKeywordsAndParameters) {
    const auto lines = split_reply_lines("250-peer.example.com\r\n250-AUTH \t LOGIN PLAIN\r\n250 \r\n250 HELP\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].keyword, "peer.example.com");
    EXPECT_EQ(lines[0].parameters, "");
    EXPECT_EQ(lines[1].keyword, "AUTH");
    EXPECT_EQ(lines[1].parameters, "LOGIN PLAIN");
    EXPECT_EQ(reply_line_text(lines[1]), "AUTH LOGIN PLAIN");
    EXPECT_EQ(reply_line_text(lines[2]), "HELP");
}

}  // namespace
}  // namespace morvane
