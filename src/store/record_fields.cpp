// read_field, read_fields and write_field on the current record.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "store/field_reads.h"
#include "store/field_values.h"
#include "store/file_io.h"
#include "store/record_file.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"
#include "values/fatal_error.h"

namespace morvane {

namespace {
const char* const wrong_selector_message = "所提供参数的数据类型不符合要求";
constexpr int32_t wrong_selector_code = 11;
}  // namespace

namespace store {

// Returns a pointer into file.fields, so it holds only while that vector is unchanged; the
// remembered field relies on the same rule. A null result with wrong_kind false means that no such
// field exists.
const FieldDescriptor* find_field(const RecordFile& file, const TypedValue& selector, bool& wrong_kind) {
    wrong_kind = false;
    if (selector.kind == kind::Text) {
        // The shortcut compares the spelling exactly as given. The same name in another case takes
        // the folded search below and then becomes the remembered one.
        if (file.last_named_field && selector.block == file.last_field_name) return file.last_named_field;
        Text folded = fold_case(selector.block);
        for (size_t i = 0; i < file.fields.size(); ++i) {
            if (file.folded_names[i] != folded) continue;
            file.last_field_name = selector.block;
            file.last_named_field = &file.fields[i];
            return &file.fields[i];
        }
        return nullptr;
    }
    // Kept apart from "not found" because callers treat a selector of the wrong kind as a fatal
    // error.
    if (!is_numeric_kind(selector.kind)) {
        wrong_kind = true;
        return nullptr;
    }
    auto number = static_cast<int32_t>(integer_of_number(selector));
    // Numbers start at 1, so 3 names fields[2]; zero, negative and too large numbers find nothing.
    if (number < 1 || static_cast<size_t>(number) > file.fields.size()) return nullptr;
    return &file.fields[number - 1];
}

// Misuse of a read is a programming error and ends the program.
const FieldDescriptor& field_to_read(const RecordFile* file, const FieldRef& field) {
    // The code after each check relies on fatal_runtime_error not returning, since it goes on to
    // dereference the pointer.
    if (!file) fatal_runtime_error(0, "未指定当前数据库或者指定数据库未打开");
    bool wrong_kind = false;
    const FieldDescriptor* found = find_field(*file, field.selector(), wrong_kind);
    if (wrong_kind) fatal_runtime_error(wrong_selector_code, wrong_selector_message);
    if (!found) fatal_runtime_error(0, "指定字段不存在");
    return *found;
}

// What a separate read of one field inside a span read gives: nothing there
// means the field lies at or beyond the end of the file.
int32_t field_from_span(const FieldDescriptor& field, uint64_t first, const char* bytes, ssize_t got,
                        TypedValue& value) {
    if (got < 0) return -46;
    // Turns the offset within the record into one within the bytes read. For a span starting at 4,
    // a field at offset 10 with width 8 starts at byte 6: 6 bytes read give -10, 12 give -46
    // because the field is cut off, and 14 are enough.
    uint64_t start = field.offset - first;
    if (start >= static_cast<uint64_t>(got)) return -10;
    if (start + stored_width(field) > static_cast<uint64_t>(got)) return -46;
    return decode_field(field, bytes + start, value);
}

// The smallest range that covers the given fields, with last one past the end. Fields at 4 and 20,
// with widths 4 and 8, give 4 to 28, including the unused bytes between them.
FieldSpan span_of(std::span<const FieldDescriptor* const> fields) {
    FieldSpan span{UINT64_MAX, 0};
    for (const FieldDescriptor* d : fields) {
        span.first = std::min<uint64_t>(span.first, d->offset);
        span.last = std::max<uint64_t>(span.last, uint64_t{d->offset} + stored_width(*d));
    }
    // Without fields, first would stay at UINT64_MAX and last minus first would not be zero.
    if (fields.empty()) span.first = 0;
    return span;
}

// The result is the last field's code, just as the error left after separate reads in turn would
// be the last one's. An earlier field that failed shows only as an empty value.
int32_t values_from_span(std::span<const FieldDescriptor* const> fields, uint64_t first, const char* bytes,
                         ssize_t got, std::vector<TypedValue>& values) {
    values.resize(fields.size());
    int32_t code = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        values[i] = empty_value_of(fields[i]->type);
        code = field_from_span(*fields[i], first, bytes, got, values[i]);
        // Drops whatever a failed decode may have left in the value, keeping the field's own type.
        if (code != 0) values[i] = empty_value_of(fields[i]->type);
    }
    return code;
}

}  // namespace store

namespace {

using store::RecordFile;

// One field from the record under test of find_record.
int32_t read_from_image(const RecordFile& file, const FieldDescriptor& field, TypedValue& value) {
    // Checked against the image's size before decoding, with the sum in 64 bits so that a large
    // offset cannot wrap.
    uint64_t end = uint64_t{field.offset} + stored_width(field);
    if (end > file.record_image->size()) return -46;
    return store::decode_field(field, file.record_image->data() + field.offset, value);
}

// Reads the bytes [first, last) of the cursor's record under its lock with
// one read; got is the number of bytes the file had there.
int32_t read_record_span(RecordFile& file, uint64_t first, uint64_t last, std::string& bytes, ssize_t& got) {
    if (file.cursor < 0) return -60;
    // The buffer gets its size before the lock is taken, so running out of memory here cannot
    // leave the record locked.
    bytes.resize(last - first);
    if (int32_t code = store::lock_record(file, file.cursor)) return code;
    // A short or failed read is not reported here; got carries it to field_from_span, which
    // chooses the code. The return value covers only the cursor and the lock.
    got = store::read_at(file.fd, bytes.data(), bytes.size(), file.record_position(file.cursor) + first);
    store::unlock_record(file, file.cursor);
    return 0;
}

int32_t read_one(RecordFile& file, const FieldDescriptor& field, TypedValue& value) {
    // Set first, so that a failure further on still gives the caller an empty value of the field's
    // type.
    value = store::empty_value_of(field.type);
    // While a record image is set, fields come from memory, with no lock and no file read.
    if (file.record_image) return read_from_image(file, field, value);
    std::string bytes;
    ssize_t got = 0;
    uint64_t first = field.offset;
    if (int32_t code = read_record_span(file, first, first + stored_width(field), bytes, got)) return code;
    return store::field_from_span(field, first, bytes.data(), got, value);
}

// A missing value stores the field's empty value. Encoding comes first, so a value that does not
// fit the field is reported ahead of a bad cursor or a read-only file, and its memory is obtained
// before the lock.
int32_t write_one(RecordFile& file, const FieldDescriptor& field, const std::optional<TypedValue>& value) {
    std::string bytes;
    if (int32_t code = store::encode_field(field, value ? *value : store::empty_value_of(field.type), bytes))
        return code;
    if (file.cursor < 0) return -60;
    if (file.read_only) return -6;
    if (int32_t code = store::lock_record(file, file.cursor)) return code;
    int64_t position = file.record_position(file.cursor) + field.offset;
    struct stat status {};
    int32_t code = 0;
    if (store::file_io().fstat(file.fd, &status) != 0) code = store::file_system_code(errno);
    else if (position >= status.st_size) code = -60;
    else if (store::write_at(file.fd, bytes.data(), bytes.size(), position) < 0) {
        code = store::file_system_code(errno);
        // The general code becomes -47 for a field write, where an append gives -63.
        if (code == -1) code = -47;
    }
    store::unlock_record(file, file.cursor);
    return code;
}

}  // namespace

TypedValue read_field(const FieldRef& field) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    TypedValue value;
    const FieldDescriptor* descriptor = nullptr;
    int32_t code = store::unless_memory_fails([&] {
        // Kept outside the lambda so that the type is still known if memory runs out later in the
        // read.
        descriptor = &store::field_to_read(file, field);
        return read_one(*file, *descriptor, value);
    });
    // If memory ran out before the field was found, there is no type to give, and a plain
    // TypedValue is returned.
    if (code == -45) value = descriptor ? store::empty_value_of(descriptor->type) : TypedValue();
    store::set_error(code);
    return value;
}

namespace {

int32_t read_fields_into(RecordFile* file, std::span<const FieldRef> fields,
                         std::vector<const FieldDescriptor*>& descriptors, std::vector<TypedValue>& values) {
    // Both vectors get their full room before anything else; the recovery in read_fields depends
    // on it to refill values without allocating.
    descriptors.reserve(fields.size());
    values.reserve(fields.size());
    // Every selector is resolved before any data is read, so a bad one ends the program before a
    // lock is taken.
    for (const FieldRef& field : fields) descriptors.push_back(&store::field_to_read(file, field));
    for (const FieldDescriptor* descriptor : descriptors) values.push_back(store::empty_value_of(descriptor->type));
    // Must come before file is used: with an empty list field_to_read never ran, and file may be
    // null.
    if (descriptors.empty()) return 0;

    int32_t code = 0;
    if (file->record_image) {
        for (size_t i = 0; i < descriptors.size(); ++i) code = read_from_image(*file, *descriptors[i], values[i]);
        return code;
    }
    // One lock and one read serve all the fields, so their values belong to the same state of the
    // record.
    store::FieldSpan span = store::span_of(descriptors);
    std::string bytes;
    ssize_t got = 0;
    code = read_record_span(*file, span.first, span.last, bytes, got);
    if (code == 0) code = store::values_from_span(descriptors, span.first, bytes.data(), got, values);
    return code;
}

}  // namespace

std::vector<TypedValue> read_fields(std::span<const FieldRef> fields) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    std::vector<const FieldDescriptor*> descriptors;
    std::vector<TypedValue> values;
    int32_t code =
        store::unless_memory_fails([&] { return read_fields_into(file, fields, descriptors, values); });
    if (code == -45) {
        // Every value empty, in room already made for them (an empty value
        // needs no memory of its own); none at all when not even that fitted.
        values.clear();
        // Equal sizes show that every field was found, and the capacity shows that the reserve
        // succeeded. Otherwise the result stays empty.
        if (descriptors.size() == fields.size() && values.capacity() >= fields.size())
            for (const FieldDescriptor* descriptor : descriptors)
                values.push_back(store::empty_value_of(descriptor->type));
    }
    store::set_error(code);
    return values;
}

std::vector<TypedValue> read_fields(std::initializer_list<FieldRef> fields) {
    return read_fields(std::span<const FieldRef>(fields.begin(), fields.size()));
}

// Unlike a read, a write reports a missing file (-66) or an unknown field (-61) through the error
// code. A selector of the wrong kind still ends the program.
bool write_field(const FieldRef& field, const std::optional<TypedValue>& value) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-66);
    bool wrong_kind = false;
    const FieldDescriptor* descriptor = nullptr;
    // Looking a field up by name can allocate, for the folded and the remembered name, so it too
    // runs under the memory guard.
    if (int32_t code = store::unless_memory_fails([&] {
            descriptor = store::find_field(*file, field.selector(), wrong_kind);
            return 0;
        }))
        return store::finish(code);
    if (wrong_kind) fatal_runtime_error(wrong_selector_code, wrong_selector_message);
    if (!descriptor) return store::finish(-61);
    return store::finish(store::unless_memory_fails([&] { return write_one(*file, *descriptor, value); }));
}

}  // namespace morvane
