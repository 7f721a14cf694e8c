// A record file opened read-only through the store for the length of a
// command, as its current file. Reading through the store takes the same
// record locks as the ledger, so a dump never shows a half-written record.
#pragma once

#include <string>

#include "store/record_store.h"

namespace morvane::edb {

class StoreSession {
public:
    StoreSession() = default;
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;
    ~StoreSession();

    // Opens the file and reads its header and fields into info. Writes the
    // reason to standard error and gives the exit status on failure; 0 on
    // success.
    int open(const std::string& path, RecordFileInfo& info);

private:
    bool opened_ = false;
};

// "program: path: what" on standard error (all UTF-8).
void print_error(const std::string& path, const std::string& what);

// The store's message for its current error code, in UTF-8, with the code.
std::string store_failure();

// Reports that the record at the cursor could not be read, after what
// standard output already holds; gives the exit status.
int record_failure(const std::string& path);

}  // namespace morvane::edb
