// open_record_file and close_record_file: the store's list of open files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "store/byte_order.h"
#include "store/file_io.h"
#include "store/record_file.h"
#include "store/record_journal.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"

namespace morvane {

namespace store {

RecordFile::~RecordFile() {
    if (fd >= 0) {
        release_all_locks(*this);
        store::forget_descriptor(fd);
        ::close(fd);
    }
    if (auxiliary_fd >= 0) ::close(auxiliary_fd);
}

RecordStore& record_store() {
    static RecordStore store;
    return store;
}

int32_t read_counters(RecordFile& file, int32_t& record_count, int32_t& next_record_id) {
    char bytes[8];
    if (read_at(file.fd, bytes, sizeof bytes, record_format::counters_offset) != sizeof bytes) return -65;
    record_count = byte_order::get_i32(std::string_view(bytes, 8), 0);
    next_record_id = byte_order::get_i32(std::string_view(bytes, 8), 4);
    return 0;
}

}  // namespace store

namespace {

using store::RecordFile;

bool needs_locks(int32_t share_mode) { return share_mode == 1 || share_mode == 3; }

Text absolute_path(const Text& path) {
    if (!path.empty() && path[0] == '/') return path;
    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory)) return path;
    return Text(directory) + "/" + path;
}

Text base_name_of(const Text& full_path) {
    size_t slash = full_path.rfind('/');
    Text name = slash == Text::npos ? full_path : full_path.substr(slash + 1);
    Text without = with_extension(name, "");
    return without.substr(0, without.size() - 1);  // with_extension leaves the "."
}

bool already_open(const struct stat& identity) {
    for (const auto& file : store::record_store().files)
        if (file->device == identity.st_dev && file->inode == identity.st_ino) return true;
    return false;
}

// Share modes have no Linux counterpart; flock stands in for them (see
// record_store.h): shared for mode 1, exclusive for the others.
int32_t take_share_mode(int fd, int32_t share_mode) {
    int operation = (share_mode == 1 ? LOCK_SH : LOCK_EX) | LOCK_NB;
    return store::with_lock_retries([&]() -> int32_t {
        if (flock(fd, operation) == 0) return 0;
        return errno == EWOULDBLOCK ? -12 : store::file_system_code(errno);
    });
}

// Header, field count and descriptors: steps that need no lock beyond the
// open-time one.
int32_t read_layout(RecordFile& file, off_t file_length) {
    // The header and the field count in one read.
    std::string bytes(record_format::descriptors_offset, '\0');
    ssize_t got = store::read_at(file.fd, bytes.data(), bytes.size(), 0);
    if (got < record_format::header_size) return -22;
    file.header = *decode_file_header(bytes);
    if (int32_t code = check_file_header(file.header)) return code;

    if (got != record_format::descriptors_offset) return -22;
    int32_t field_count = byte_order::get_i32(bytes, record_format::field_count_offset);
    if (field_count <= 0) return -22;
    file.data_start = record_format::data_start(field_count);
    if (file.data_start > file_length) return -22;  // the descriptors cannot all be read

    std::string descriptors(static_cast<size_t>(field_count) * record_format::descriptor_size, '\0');
    if (store::read_at(file.fd, descriptors.data(), descriptors.size(), record_format::descriptors_offset) !=
        static_cast<ssize_t>(descriptors.size()))
        return -22;
    for (int32_t i = 0; i < field_count; ++i) {
        auto part = std::string_view(descriptors).substr(i * record_format::descriptor_size,
                                                         record_format::descriptor_size);
        file.fields.push_back(*decode_field_descriptor(part));
    }
    return 0;
}

// Lowers a count that the file's length cannot hold, and cuts off a partial
// last record and whatever lies beyond the counted records. The count is the
// header's: nobody else can change it while the file is being opened.
int32_t repair_length(RecordFile& file, off_t file_length) {
    int32_t count = file.header.record_count;
    int64_t whole = (file_length - file.data_start) / file.header.record_length;
    if (whole < count) {
        if (file.read_only) return -48;
        std::string bytes(4, '\0');
        byte_order::put_i32(bytes, 0, static_cast<int32_t>(whole));
        if (store::write_at(file.fd, bytes.data(), 4, record_format::counters_offset) != 4)
            return store::file_system_code(errno);
        count = static_cast<int32_t>(whole);
    }
    int64_t counted_length = file.record_position(count);
    if (!file.read_only && counted_length != file_length && store::truncate_at(file.fd, counted_length) != 0)
        return store::file_system_code(errno);
    return 0;
}

int32_t check_descriptors(const RecordFile& file) {
    for (const FieldDescriptor& field : file.fields)
        if (int32_t code = check_field_descriptor(field)) return code;
    return 0;
}

bool has_auxiliary_fields(const RecordFile& file) {
    for (const FieldDescriptor& field : file.fields)
        if (field.type == field_type::Bytes || field.type == field_type::Memo) return true;
    return false;
}

int32_t open_auxiliary_file(RecordFile& file) {
    Text path = with_extension(file.full_path, "EDT");
    file.auxiliary_fd = ::open(path.c_str(), (file.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (file.auxiliary_fd < 0) return -35;
    std::string bytes(record_format::auxiliary_header_size, '\0');
    if (store::read_at(file.auxiliary_fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return -35;
    if (byte_order::get_u32(bytes, 0) != record_format::auxiliary_magic) return -37;
    if (byte_order::get_u32(bytes, 4) != file.header.version) return -36;
    return 0;
}

int32_t open_checked(RecordFile& file, const Text& path) {
    // O_NONBLOCK only so that a FIFO of that name cannot hang a read-only
    // open until somebody writes into it; it is turned away just below. For
    // a regular file the flag changes nothing.
    file.fd = ::open(path.c_str(), (file.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) return store::file_system_code(errno);
    struct stat identity {};
    if (store::file_io().fstat(file.fd, &identity) != 0) return store::file_system_code(errno);
    if (!S_ISREG(identity.st_mode)) return -22;
    if (already_open(identity)) return -38;
    file.device = identity.st_dev;
    file.inode = identity.st_ino;
    char resolved[PATH_MAX];
    file.full_path = realpath(path.c_str(), resolved) ? Text(resolved) : path;
    file.base_name = base_name_of(file.full_path);
    file.journal = store::journal_place_of(file.full_path);

    if (int32_t code = take_share_mode(file.fd, file.share_mode)) return code;
    bool open_locked = needs_locks(file.share_mode);
    if (open_locked)
        if (int32_t code = store::take_open_lock(file.fd, file.read_only)) return code;

    // A change that a killed process left part-way is put right first; the
    // length counts only once nobody else can append.
    int32_t code = file.read_only ? 0 : store::recover_from_journal(file.fd, file.journal);
    if (code == 0) code = store::file_io().fstat(file.fd, &identity) == 0 ? 0 : store::file_system_code(errno);
    if (code == 0) code = read_layout(file, identity.st_size);
    // Before the repair: it divides by the record length, and one that the
    // fields do not make would have it cut off records it misjudges.
    if (code == 0) code = check_record_layout(file.header, file.fields);
    if (code == 0) code = repair_length(file, identity.st_size);
    if (code == 0) code = check_descriptors(file);
    if (code == 0 && has_auxiliary_fields(file)) code = open_auxiliary_file(file);
    if (open_locked) store::release_open_lock(file.fd);
    return code;
}

int32_t open_file(std::string_view path, std::string_view alias, bool read_only, int32_t share_mode,
                  std::span<const Text> index_files) {
    if (path.empty()) return -3;
    if (!alias.empty() && !is_valid_field_name(alias)) return -24;
    if (!index_files.empty()) return -30;  // index files are not supported

    auto file = std::make_unique<RecordFile>();
    file->alias = Text(alias);
    file->read_only = read_only;
    file->share_mode = share_mode >= 1 && share_mode <= 4 ? share_mode : 4;
    file->whole_file_depth = needs_locks(file->share_mode) ? 0 : 1;
    if (int32_t code = open_checked(*file, absolute_path(with_default_extension(path, "EDB")))) {
        return code;  // dropping the RecordFile closes what this call opened
    }
    for (const FieldDescriptor& field : file->fields) file->folded_names.push_back(fold_case(field.name()));

    auto& store = store::record_store();
    store.files.push_back(std::move(file));
    store.current = static_cast<int>(store.files.size()) - 1;
    return 0;
}

}  // namespace

bool open_record_file(std::string_view path, std::string_view alias, bool read_only, int32_t share_mode,
                      const TypedValue& /*reserved*/, std::string_view /*password*/,
                      std::span<const Text> index_files) {
    store::set_error(0);
    try {
        return store::finish(open_file(path, alias, read_only, share_mode, index_files));
    } catch (const std::bad_alloc&) {
        return store::finish(-45);
    }
}

bool open_record_file_to_read(std::string_view path, std::string_view alias) {
    return open_record_file(path, alias) || (store_error_code() == -6 && open_record_file(path, alias, true));
}

namespace {

// The file a close names, searched from the most recently opened one back:
// by alias, then base name, then full path; -1 for none.
int file_named(const Text& folded_name) {
    auto& files = store::record_store().files;
    int chosen = -1;
    auto search = [&](auto name_of) {
        for (int i = static_cast<int>(files.size()) - 1; i >= 0 && chosen < 0; --i)
            if (fold_case(name_of(*files[i])) == folded_name) chosen = i;
    };
    search([](const RecordFile& f) -> const Text& { return f.alias; });
    search([](const RecordFile& f) -> const Text& { return f.base_name; });
    search([](const RecordFile& f) -> const Text& { return f.full_path; });
    return chosen;
}

}  // namespace

namespace store {
int32_t find_open_file(std::string_view name, RecordFile*& file) {
    return unless_memory_fails([&] {
        const int chosen = file_named(fold_case(name));
        file = chosen < 0 ? nullptr : record_store().files[chosen].get();
        return file ? 0 : -67;
    });
}
}  // namespace store

void close_record_file(std::string_view name) {
    store::set_error(0);
    auto& store = store::record_store();
    int chosen = store.current;
    if (!name.empty()) {
        // With no memory to compare names in, nothing is closed (the code
        // stays 0, as after every close); the process's end closes the file.
        chosen = -1;
        store::unless_memory_fails([&] {
            chosen = file_named(fold_case(name));
            return 0;
        });
    }
    if (chosen < 0) return;
    store.files.erase(store.files.begin() + chosen);
    if (store.current == chosen) store.current = -1;
    else if (store.current > chosen) --store.current;
}

bool select_record_file(std::string_view name) {
    store::set_error(0);
    int chosen = -1;
    if (int32_t code = store::unless_memory_fails([&] {
            chosen = name.empty() ? store::record_store().current : file_named(fold_case(name));
            return 0;
        }))
        return store::finish(code);
    if (chosen < 0) return store::finish(-67);
    store::record_store().current = chosen;
    return true;
}

bool has_current_record_file() { return store::current_file() != nullptr; }

}  // namespace morvane
