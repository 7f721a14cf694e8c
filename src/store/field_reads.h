// What read_fields and read_records share: the fields a read names, and
// the values of those fields from one read of the bytes of a record that
// they span. Internal to the store.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <vector>

#include "store/record_file.h"
#include "store/record_store.h"

namespace morvane::store {

// The field a read names; misuse of a read (no current file, an unknown
// field, a selector of a wrong kind) raises the fatal runtime error.
const FieldDescriptor& field_to_read(const RecordFile* file, const FieldRef& field);

// The bytes [first, last) of a record that the fields lie in.
struct FieldSpan {
    uint64_t first = 0;
    uint64_t last = 0;
};
FieldSpan span_of(std::span<const FieldDescriptor* const> fields);

// The value of a field from the bytes of a span that starts at first, of
// which got were there in the file (-1: the read failed): what a read of
// that field alone would give. The value is left alone on failure.
int32_t field_from_span(const FieldDescriptor& field, uint64_t first, const char* bytes, ssize_t got,
                        TypedValue& value);

// The values of the fields from one span read, each as read_field would
// give it (the empty value of its kind on failure); the code is the last
// field's, as a sequence of read_field calls would leave it.
int32_t values_from_span(std::span<const FieldDescriptor* const> fields, uint64_t first, const char* bytes,
                         ssize_t got, std::vector<TypedValue>& values);

}  // namespace morvane::store
