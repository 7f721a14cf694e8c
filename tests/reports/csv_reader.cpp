#include "csv_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace morvane::testing {

std::vector<std::vector<std::string>> csv_file_rows(const std::string& path) {
    // Fields and records come back separated by the ASCII unit and record
    // separators, which no test's field holds, so CR, LF, commas and quotes
    // inside fields survive the trip.
    const std::string command =
        "python3 -c \"import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    for row in csv.reader(f, strict=True):\n"
        "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\" " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << "python3's csv module could not read " << path;
    std::vector<std::vector<std::string>> rows;
    std::stringstream records(out);
    for (std::string record; std::getline(records, record, '\x1e');) {
        std::vector<std::string>& row = rows.emplace_back();
        std::stringstream fields(record);
        for (std::string field; std::getline(fields, field, '\x1f');) row.push_back(field);
    }
    return rows;
}

}  // namespace morvane::testing
