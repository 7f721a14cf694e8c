// morvane-edb: looks inside the ledger's record files without changing them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "store/record_format.h"

namespace {

// The dump options named here are matched by hand in main, so a new option needs a change in both
// places.
constexpr const char* usage_text =
    "usage: morvane-edb info FILE\n"
    "       morvane-edb dump FILE [--deleted] [--iso]\n"
    "       morvane-edb check FILE\n"
    "\n"
    "  info   the header, the fields and the numbers of live and deleted records\n"
    "  dump   every live record as CSV (RFC 4180) with a header row of field names;\n"
    "         --deleted adds the records marked deleted and a column \"deleted\";\n"
    "         --iso writes moments as 2026-12-21 08:10:16\n"
    "  check  every rule of the record-file format that FILE breaks\n"
    "\n"
    "FILE without an extension means FILE.EDB, as in the ledger. Files are opened\n"
    "for reading only. Exit status: 0 success (check: a sound file), 1 a malformed\n"
    "file, 2 wrong usage, 3 a file that cannot be read.\n";

// Writes to stderr, unlike a request for help, so that redirected output stays free of it. Returns
// the status so that main can report and leave in one statement.
int usage_error(const char* what) {
    std::fprintf(stderr, "morvane-edb: %s\n%s", what, usage_text);
    return morvane::edb::exit_status::usage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace morvane::edb;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the sole argument; after a command, --help is an unknown option.
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(usage_text, stdout);
        return exit_status::ok;
    }
    if (args.empty()) return usage_error("no command given");

    const std::string command = args[0];
    DumpOptions dump_options;
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        // Options may stand before or after the file. Those of dump are tied to that command, so
        // "info --iso" falls through to the unknown-option error. A lone "-" is too short to be an
        // option and is taken as a file name.
        if (command == "dump" && args[i] == "--deleted") dump_options.include_deleted = true;
        else if (command == "dump" && args[i] == "--iso") dump_options.iso_moments = true;
        else if (args[i].size() > 1 && args[i][0] == '-') return usage_error(("unknown option " + args[i]).c_str());
        else files.push_back(args[i]);
    }
    // Tested after the options, so a call with both a bad command and a bad option complains about
    // the option.
    if (command != "info" && command != "dump" && command != "check")
        return usage_error(("unknown command " + command).c_str());
    if (files.size() != 1) return usage_error("give exactly one FILE");

    const std::string path = morvane::with_default_extension(files[0], "EDB");
    if (command == "info") return run_info(path);
    if (command == "dump") return run_dump(path, dump_options);
    // Only check is left here, because other names were turned away above; a new command has to be
    // added to that test as well as here.
    return run_check(path);
}
