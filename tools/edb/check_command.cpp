// `morvane-edb check FILE`: every rule of the format that the file breaks,
// each with what the store does about it. It reads the bytes without taking
// the store's locks, so that it works on files the store refuses; a file
// that the ledger is writing at that moment may show a change in progress.
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "format_check.h"
#include "read_only_file.h"
#include "store/record_store.h"
#include "store_session.h"
#include "values/gbk.h"

namespace morvane::edb {

namespace {

std::string store_message(int32_t code) {
    return gbk_to_utf8(store_error_message(code)) + " (" + std::to_string(code) + ")";
}

std::string consequence_text(const Finding& finding) {
    switch (finding.consequence) {
        case Consequence::refused: return "the store refuses the file: " + store_message(finding.code);
        case Consequence::repaired:
            return finding.code ? "a writable open repairs it; a read-only open fails: " + store_message(finding.code)
                                : "a writable open cuts it off";
        case Consequence::tolerated: break;
    }
    return "the store opens the file regardless";
}

}  // namespace

int run_check(const std::string& path) {
    ReadOnlyFile file;
    std::string error;
    if (!file.open(path, error)) {
        print_error(path, "cannot open: " + error);
        return exit_status::unreadable;
    }
    CheckReport report = check_record_file(path, file);
    const std::string name = gbk_to_utf8(path);
    for (const Finding& finding : report.findings)
        std::printf("%s: %s: %s [%s]\n", name.c_str(), finding.place.c_str(), finding.problem.c_str(),
                    consequence_text(finding).c_str());
    if (!report.read_error.empty()) {
        std::fflush(stdout);
        print_error(path, "reading failed part-way: " + report.read_error);
        return exit_status::unreadable;
    }
    if (!report.sound()) {
        std::printf("%s: %zu problem%s\n", name.c_str(), report.findings.size(),
                    report.findings.size() == 1 ? "" : "s");
        return exit_status::malformed;
    }
    std::printf("%s: sound, %" PRId64 " records (%" PRId64 " live, %" PRId64 " deleted)\n", name.c_str(),
                report.records_checked, report.live_records, report.deleted_records);
    return exit_status::ok;
}

}  // namespace morvane::edb
