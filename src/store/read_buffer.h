// Memory for bytes that a read is about to fill. A std::string of the same
// size is zero-filled first, which for the store's 160 KiB chunks costs
// more than the read itself and is thrown away by it. Internal to the store.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace morvane::store {

class ReadBuffer {
public:
    ReadBuffer() = default;
    explicit ReadBuffer(size_t size) { set_size(size); }

    // Holds `size` bytes from now on, whose values are undefined until
    // written. Memory already held is kept for a smaller size. Throws
    // std::bad_alloc as a string's resize would.
    void set_size(size_t size) {
        if (size > capacity_) {
            bytes_ = std::make_unique_for_overwrite<char[]>(size);
            capacity_ = size;
        }
        size_ = size;
    }

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_.get(), size_}; }
    std::span<char> span() { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace morvane::store
