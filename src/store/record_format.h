// The on-disk layout of a record file ("WEDB"), byte for byte, and the rules a
// reader applies to it. Everything here is pure: it encodes and decodes bytes
// and never touches a file, so tools can check a file without opening it
// through the store.
//
// Layout: a 112-byte header, the field count (int32 at 112), one 72-byte
// descriptor per field, then fixed-length records from `data start` on.
// Integers are little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "values/typed_value.h"

namespace morvane {

namespace field_type {
inline constexpr uint32_t Byte = 1;
inline constexpr uint32_t Short = 2;
inline constexpr uint32_t Integer = 3;
inline constexpr uint32_t Long = 4;
inline constexpr uint32_t Float = 5;
inline constexpr uint32_t Double = 6;
inline constexpr uint32_t Bool = 7;
inline constexpr uint32_t DateTime = 8;
inline constexpr uint32_t SubroutinePointer = 9;
inline constexpr uint32_t Text = 10;
inline constexpr uint32_t Bytes = 11;  // content kept in the auxiliary file
inline constexpr uint32_t Memo = 12;   // content kept in the auxiliary file
}  // namespace field_type

namespace record_format {
inline constexpr uint32_t magic = 0x42444557u;            // "WEDB"
inline constexpr uint32_t protected_magic = 0x42444357u;  // "WCDB", a file with a password
inline constexpr uint32_t auxiliary_magic = 0x54444557u;  // "WEDT"
inline constexpr uint32_t version = 0x00010000u;
inline constexpr int header_size = 112;
inline constexpr int field_count_offset = 112;
inline constexpr int descriptor_size = 72;
inline constexpr int descriptors_offset = 116;
inline constexpr int counters_offset = 16;  // record count, then next record id
inline constexpr int record_id_size = 4;
inline constexpr int max_field_name_bytes = 16;
inline constexpr int field_name_area = 20;
inline constexpr int max_text_capacity = 1024;
inline constexpr int auxiliary_block_size = 512;
inline constexpr int auxiliary_header_size = 32;
// The moments a DateTime field reads as (1 Jan 100 .. 31 Dec 9999); a
// stored moment outside them, or NaN, is read as the nearer end.
inline constexpr double earliest_moment = -657434.0;
inline constexpr double latest_moment = 2958465.0;

constexpr int64_t data_start(int32_t field_count) {
    return descriptors_offset + int64_t{descriptor_size} * field_count;
}
}  // namespace record_format

// The description of one field of a new record file ("字段信息").
struct FieldInf {
    Text name;
    int32_t type = 0;
    int32_t max_text_length = 20;
};

// The 112-byte file header.
struct FileHeader {
    uint32_t magic = record_format::magic;
    uint32_t version = record_format::version;
    DateTime created = 0.0;
    int32_t record_count = 0;
    int32_t next_record_id = 1;
    int32_t record_length = 4;
    // Bytes 28..111: zero in a file without password.
    std::string reserved = std::string(84, '\0');
};

// One 72-byte field descriptor.
struct FieldDescriptor {
    // The 20 name bytes as stored (zero-padded).
    std::string name_area = std::string(record_format::field_name_area, '\0');
    uint32_t type = 0;
    uint32_t offset = 0;    // inside the record; the first field is at 4
    uint32_t capacity = 0;  // Text fields only; 0 for every other type
    std::string reserved = std::string(40, '\0');

    // The name: the bytes before the first zero of the name area.
    Text name() const;
};

// The stored width of a field type: its capacity for Text, else the table's
// width; 0 for a type outside 1..12.
uint32_t stored_width(uint32_t type, uint32_t capacity);
uint32_t stored_width(const FieldDescriptor& field);

// Encoders: exactly 112 / 72 bytes.
std::string encode_file_header(const FileHeader& header);
std::string encode_field_descriptor(const FieldDescriptor& field);
// The 32-byte header of the auxiliary file of a record file.
std::string encode_auxiliary_header(DateTime created);

// Decoders; empty when the bytes are fewer than the structure's size. They
// do not validate.
std::optional<FileHeader> decode_file_header(std::string_view bytes);
std::optional<FieldDescriptor> decode_field_descriptor(std::string_view bytes);

// The reader's rules. Each returns 0 when the part is sound, else the store
// error code it makes an open fail with (-22 not a record file, -23 version
// too high, -78 protected file).
int32_t check_file_header(const FileHeader& header);
int32_t check_field_descriptor(const FieldDescriptor& field);

// The claims that decide how much a reader allocates and how far it reads:
// every Text capacity is 1 to 1024, every field lies inside the record, and
// the record length is 4 + the stored widths of the fields. A file that
// breaks them would make the store trust a record length or a capacity the
// file does not back (a 272-byte file claiming 2 GB records), so it is
// refused: 0 or -22. Fields that check_field_descriptor refuses have no
// width to judge; they are left to it (0 here).
int32_t check_record_layout(const FileHeader& header, std::span<const FieldDescriptor> fields);

// The field-name character rule (GBK): letters, digits and "_", full-width
// letters and digits, Chinese characters; not starting with a digit or ".".
// Aliases follow the same rule. Length is not checked here.
bool is_valid_field_name(std::string_view name);

// Names, aliases and paths are compared after ASCII and full-width letters
// are folded to upper case, stepping over double-byte characters whole.
Text fold_case(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// The default extension rule: a path without an extension gets "." and the
// extension; one that ends in "." gets the extension. The extension is what
// follows the last "." after the last "/".
Text with_default_extension(std::string_view path, std::string_view extension);
// The path with its extension replaced (or added): the auxiliary file's path.
Text with_extension(std::string_view path, std::string_view extension);

}  // namespace morvane
