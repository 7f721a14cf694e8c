// The credentials the tests log in with. The password must never show up in
// any text the client produces, nor in the tests' output (a separate check
// runs the whole suite and searches its output for these).
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace morvane::testing {

inline const std::string test_user = "feedback@example.com";
inline const std::string test_password = "Pw-7f3k9-Secret";
inline const std::string test_password_base64 = "UHctN2YzazktU2VjcmV0";

// Checks a text without printing it when it fails: printing would leak.
inline void expect_free_of_password(const std::string& text) {
    EXPECT_TRUE(text.find(test_password) == std::string::npos && text.find(test_password_base64) == std::string::npos)
        << "a client text holds the password";
}

}  // namespace morvane::testing
