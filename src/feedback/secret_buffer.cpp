#include "feedback/secret_buffer.h"

#include <string.h>

namespace morvane {

// explicit_bzero is a write the compiler must keep, although nothing reads
// the bytes afterwards.
void wipe_secret(char* bytes, size_t size) { explicit_bzero(bytes, size); }

void wipe_secret(Text& text) {
    // capacity() + 1: the block also holds the closing zero.
    explicit_bzero(text.data(), text.capacity() + 1);
    text.clear();
}

void SecretBuffer::reserve(size_t size) {
    if (size <= bytes_.capacity()) return;
    // A new block of our own: letting the string grow itself would free the
    // old block unwiped.
    Text larger;
    larger.reserve(size);
    larger.append(bytes_);
    wipe_secret(bytes_);
    bytes_.swap(larger);
}

void SecretBuffer::append(std::string_view bytes) {
    if (bytes_.size() + bytes.size() > bytes_.capacity()) reserve(2 * (bytes_.size() + bytes.size()));
    bytes_.append(bytes);
}

}  // namespace morvane
