// What the store and tool tests share: a temporary directory per test, the
// ledger's layouts, whole-file bytes, and a fatal error handler that throws.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/byte_order.h"
#include "store/record_file.h"
#include "store/record_store.h"
#include "values/fatal_error.h"

namespace morvane::testing {

inline std::vector<FieldInf> expense_layout() {
    return {{"支出时间", 8, 20}, {"支出方式", 10, 50}, {"支出金额", 3, 20}, {"支出备注", 10, 100}};
}
inline std::vector<FieldInf> income_layout() {
    return {{"支入时间", 8, 20}, {"支入方式", 10, 50}, {"支入金额", 3, 20}, {"支入备注", 10, 100}};
}
inline std::vector<FieldInf> balance_layout() { return {{"余额", 3, 20}}; }

inline std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void put_file_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline int32_t i32_at(const std::string& bytes, size_t at) { return byte_order::get_i32(bytes, at); }

inline std::string i32_bytes(int32_t value) {
    std::string bytes(4, '\0');
    byte_order::put_i32(bytes, 0, value);
    return bytes;
}

// What the fatal runtime error carries, thrown by the test handler instead
// of ending the process.
struct FatalError : std::runtime_error {
    FatalError(int32_t code, const Text& message) : std::runtime_error(message), code(code) {}
    int32_t code;
};

// A fresh directory as the current directory; every record file closed and
// the default seams and handlers back afterwards.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-store-XXXXXX";
        directory_ = mkdtemp(pattern);
        previous_directory_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
        previous_handler_ = set_fatal_error_handler(
            [](int32_t code, const Text& message) { throw FatalError(code, message); });
    }

    void TearDown() override {
        store::record_store().files.clear();  // files left open, current or not
        store::record_store().current = -1;
        set_fatal_error_handler(previous_handler_);
        set_lock_wait_time(0);
        std::filesystem::current_path(previous_directory_);
        std::filesystem::remove_all(directory_);
    }

    std::string path(const std::string& name) const { return directory_ + "/" + name; }

    std::string directory_;

private:
    std::filesystem::path previous_directory_;
    FatalErrorHandler previous_handler_;
};

}  // namespace morvane::testing
