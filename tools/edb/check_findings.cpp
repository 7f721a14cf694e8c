/*
 * Builds the place and problem texts of the format check in UTF-8 and appends findings to the
 * report in the order they are made.
 */
#include "check_findings.h"

#include <cstdio>

#include "values/gbk.h"

namespace morvane::edb {

std::string field_place(size_t index, const FieldDescriptor& field) {
    return "field " + std::to_string(index + 1) + " \"" + gbk_to_utf8(field.name()) + "\"";
}

std::string hex_bytes(std::string_view bytes) {
    std::string text;
    // unsigned char matters: a negative char such as D7 would be widened and print as FFFFFFD7.
    for (unsigned char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += digits;
    }
    return text;
}

void add_finding(CheckReport& report, std::string place, std::string problem, Consequence consequence,
                 int32_t code) {
    report.findings.push_back({std::move(place), std::move(problem), consequence, code});
}

}  // namespace morvane::edb
