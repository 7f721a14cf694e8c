/*
 * Opens a record file read-only through the store and turns each failure into a line on standard
 * error and an exit status. StoreSession::open() probes the path, opens it in the store and then
 * reads the header; the destructor closes what was opened. The failure texts are built from the
 * store's current error code and cursor, so they have to be made before another store call is.
 */
#include "store_session.h"

#include <cstdio>

#include "commands.h"
#include "read_only_file.h"
#include "store/record_store.h"
#include "values/gbk.h"

namespace morvane::edb {

void print_error(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "morvane-edb: %s: %s\n", gbk_to_utf8(path).c_str(), what.c_str());
}

std::string store_failure() {
    int32_t code = store_error_code();
    return gbk_to_utf8(store_error_message(code)) + " (store error " + std::to_string(code) + ")";
}

int record_failure(const std::string& path) {
    std::fflush(stdout);
    print_error(path, "cannot read record " + std::to_string(record_cursor()) + ": " + store_failure());
    return exit_status::malformed;
}

StoreSession::~StoreSession() {
    if (opened_) close_record_file();
}

int StoreSession::open(const std::string& path, RecordFileInfo& info) {
    // The file system's own reason is clearer than the store's code for a
    // file that cannot be read at all.
    {
        ReadOnlyFile probe;
        std::string error;
        if (!probe.open(path, error)) {
            print_error(path, "cannot open: " + error);
            return exit_status::unreadable;
        }
    }
    if (!open_record_file(path, {}, /*read_only=*/true)) {
        int32_t code = store_error_code();
        print_error(path, "the store cannot open it: " + store_failure() +
                              (code == -22 || code == -23 || code == -48 || code == -78
                                   ? "; `morvane-edb check` describes what is wrong"
                                   : ""));
        return code == -3 || code == -6 ? exit_status::unreadable : exit_status::malformed;
    }
    // Set before the header is read, so that the destructor closes the file even when open() fails
    // at that last step.
    opened_ = true;
    if (!record_file_info(info)) {
        print_error(path, "cannot read the header: " + store_failure());
        return exit_status::malformed;
    }
    return 0;
}

}  // namespace morvane::edb
