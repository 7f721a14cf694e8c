// create_record_file: validates the field list and writes a new, empty file.
#include <cerrno>
#include <set>

#include "store/byte_order.h"
#include "store/record_store.h"
#include "store/store_errors.h"
#include "values/date_time.h"
#include "values/text_file.h"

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

// The file is made whole under another name and then given its own, so a
// kill or a crash leaves the old file (or none) or the whole new one, never
// a part. The old file is held exclusively meanwhile: a file that somebody
// holds through the store is not replaced (-12).
int32_t put_file(const Text& path, const std::string& image, ExistingFile existing) {
    const WholeFileOutcome outcome = put_whole_file(path, {image}, existing);
    if (outcome.error == 0) return 0;
    if (outcome.error == EWOULDBLOCK || outcome.error == EEXIST) return -12;
    return outcome.while_writing ? -2 : store::file_system_code(outcome.error);
}

int32_t create_auxiliary_file(const Text& record_path, DateTime created, ExistingFile existing) {
    std::string block = encode_auxiliary_header(created);
    block.resize(record_format::auxiliary_block_size, '\0');
    return put_file(with_extension(record_path, "EDT"), block, existing) == 0 ? 0 : -50;
}

int32_t create_file(std::string_view path, std::span<const FieldInf> given, ExistingFile existing) {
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
    if (int32_t code = put_file(full_path, image, existing)) return code;

    bool has_auxiliary = false;
    for (const FieldInf& field : fields)
        has_auxiliary |= field.type == static_cast<int32_t>(field_type::Bytes) ||
                         field.type == static_cast<int32_t>(field_type::Memo);
    return has_auxiliary ? create_auxiliary_file(full_path, created, existing) : 0;
}

}  // namespace

bool create_record_file(std::string_view path, std::span<const FieldInf> fields, ExistingFile existing) {
    store::set_error(0);
    return store::finish(store::unless_memory_fails([&] { return create_file(path, fields, existing); }));
}

bool create_record_file(std::string_view path, std::initializer_list<FieldInf> fields, ExistingFile existing) {
    return create_record_file(path, std::span<const FieldInf>(fields.begin(), fields.size()), existing);
}

}  // namespace morvane
