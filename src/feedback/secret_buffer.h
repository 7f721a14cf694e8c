// Memory that holds a secret (the mail password, or a file or line that
// contains it) is wiped before it is given back, so that no copy of the
// secret lingers in freed memory.
#pragma once

#include <string_view>

#include "values/typed_value.h"

namespace morvane {

// Overwrites the bytes in a way the compiler may not leave out.
void wipe_secret(char* bytes, size_t size);

// Overwrites the text's whole block, spare capacity included, and empties it.
void wipe_secret(Text& text);

// A growing byte buffer that wipes every block it leaves behind.
class SecretBuffer {
public:
    SecretBuffer() = default;
    ~SecretBuffer() { wipe_secret(bytes_); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    // Room for `size` bytes without a further block.
    void reserve(size_t size);
    void append(std::string_view bytes);
    std::string_view view() const { return bytes_; }

private:
    Text bytes_;
};

}  // namespace morvane
