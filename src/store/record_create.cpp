// create_record_file: validates the field list and writes a new, empty file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "store/byte_order.h"
#include "store/file_io.h"
#include "store/record_store.h"
#include "store/store_errors.h"
#include "values/date_time.h"

namespace morvane {

namespace {

// The fields before the first one without a name.
std::span<const FieldInf> described_fields(std::span<const FieldInf> fields) {
    size_t count = 0;
    while (count < fields.size() && !fields[count].name.empty()) ++count;
    return fields.first(count);
}

int32_t check_fields(std::span<const FieldInf> fields, int32_t& record_length) {
    record_length = record_format::record_id_size;
    std::set<Text> folded_names;
    for (const FieldInf& field : fields) {
        if (!is_valid_field_name(field.name) || field.name.size() > record_format::max_field_name_bytes)
            return -18;
        if (field.type < 1 || field.type > 12) return -17;
        if (field.type == static_cast<int32_t>(field_type::Text) &&
            (field.max_text_length < 1 || field.max_text_length > record_format::max_text_capacity))
            return -19;
        record_length += static_cast<int32_t>(stored_width(field.type, field.max_text_length));
    }
    for (const FieldInf& field : fields)
        if (!folded_names.insert(fold_case(field.name)).second) return -20;
    return 0;
}

std::string file_image(std::span<const FieldInf> fields, int32_t record_length, DateTime created) {
    FileHeader header;
    header.created = created;
    header.record_length = record_length;
    std::string image = encode_file_header(header);
    std::string count(4, '\0');
    byte_order::put_i32(count, 0, static_cast<int32_t>(fields.size()));
    image += count;
    uint32_t offset = record_format::record_id_size;
    for (const FieldInf& field : fields) {
        FieldDescriptor descriptor;
        descriptor.name_area.replace(0, field.name.size(), field.name);
        descriptor.type = static_cast<uint32_t>(field.type);
        descriptor.offset = offset;
        descriptor.capacity = field.type == static_cast<int32_t>(field_type::Text) ? field.max_text_length : 0;
        image += encode_field_descriptor(descriptor);
        offset += stored_width(descriptor);
    }
    return image;
}

// Creates (or empties) a file that nobody else holds through the store: the
// exclusive flock is the "no sharing" of the creation.
int32_t create_unshared(const Text& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return store::file_system_code(errno);
    int32_t code = 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) code = errno == EWOULDBLOCK ? -12 : store::file_system_code(errno);
    else if (ftruncate(fd, 0) != 0) code = store::file_system_code(errno);
    if (code != 0) {
        ::close(fd);
        fd = -1;
    }
    return code;
}

int32_t write_image(int fd, const std::string& image) {
    return store::write_at(fd, image.data(), image.size(), 0) == static_cast<ssize_t>(image.size()) ? 0 : -1;
}

int32_t create_auxiliary_file(const Text& record_path, DateTime created) {
    std::string block = encode_auxiliary_header(created);
    block.resize(record_format::auxiliary_block_size, '\0');
    int fd = -1;
    if (create_unshared(with_extension(record_path, "EDT"), fd) != 0) return -50;
    int32_t code = write_image(fd, block) == 0 ? 0 : -50;
    if (::close(fd) != 0) code = -50;
    return code;
}

int32_t create_file(std::string_view path, std::span<const FieldInf> given) {
    if (path.empty()) return -3;
    if (given.empty()) return -16;
    std::span<const FieldInf> fields = described_fields(given);
    if (fields.empty()) return -16;
    int32_t record_length = 0;
    if (int32_t code = check_fields(fields, record_length)) return code;

    Text full_path = with_default_extension(path, "EDB");
    DateTime created = current_date_time();
    // Everything that needs memory comes before the file is touched, so that
    // running out of it leaves no emptied file and no open handle behind.
    std::string image = file_image(fields, record_length, created);
    int fd = -1;
    if (int32_t code = create_unshared(full_path, fd)) return code;
    int32_t code = write_image(fd, image) == 0 ? 0 : -2;
    if (::close(fd) != 0 && code == 0) code = -2;
    if (code != 0) return code;

    bool has_auxiliary = false;
    for (const FieldInf& field : fields)
        has_auxiliary |= field.type == static_cast<int32_t>(field_type::Bytes) ||
                         field.type == static_cast<int32_t>(field_type::Memo);
    return has_auxiliary ? create_auxiliary_file(full_path, created) : 0;
}

}  // namespace

bool create_record_file(std::string_view path, std::span<const FieldInf> fields) {
    store::set_error(0);
    return store::finish(store::unless_memory_fails([&] { return create_file(path, fields); }));
}

bool create_record_file(std::string_view path, std::initializer_list<FieldInf> fields) {
    return create_record_file(path, std::span<const FieldInf>(fields.begin(), fields.size()));
}

}  // namespace morvane
