#include "ledger/entry_cells.h"

#include <cstring>

#include "values/date_time.h"
#include "values/text_form.h"

namespace morvane {
namespace {

Text cell_of(const FieldDescriptor& field, std::string_view record) {
    return format_value(stored_field_value(field, record));
}

// Whether two records show the same text in a field's cell, without making
// the texts where the kind allows: equal stored bytes read as equal values;
// the text forms of whole numbers are one-to-one, a text field shows its
// bytes up to the first zero, and moments compare by the key of their text.
bool same_cell(const FieldDescriptor& field, std::string_view a, std::string_view b) {
    const size_t width = stored_width(field);
    if (field.offset + width > a.size() || field.offset + width > b.size()) return cell_of(field, a) == cell_of(field, b);
    const char* in_a = a.data() + field.offset;
    const char* in_b = b.data() + field.offset;
    if (std::memcmp(in_a, in_b, width) == 0) return true;
    switch (field.type) {
        case field_type::Byte:
        case field_type::Short:
        case field_type::Integer:
        case field_type::Long: return false;
        case field_type::Text:
            return std::string_view(in_a, strnlen(in_a, width)) == std::string_view(in_b, strnlen(in_b, width));
        case field_type::DateTime:
            return moment_text_key(stored_field_value(field, a).as_double()) ==
                   moment_text_key(stored_field_value(field, b).as_double());
        default: return cell_of(field, a) == cell_of(field, b);
    }
}

}  // namespace

std::optional<EntryFields> entry_fields(const EntryKind& kind) {
    EntryFields fields;
    const std::array<const char*, 4> names = kind.fields().in_order();
    for (size_t column = 0; column < names.size(); ++column) {
        std::optional<FieldDescriptor> field = current_field_descriptor(names[column]);
        if (!field) return std::nullopt;
        fields[column] = *field;
    }
    return fields;
}

StoredCellText entry_cell_text(const EntryFields& fields) {
    return [fields](std::string_view record, int column) {
        if (column < 0 || column >= 4) return Text();
        return cell_of(fields[size_t(column)], record);
    };
}

// The amount first, as it differs most often and costs least.
bool records_show_same_cells(const EntryFields& fields, std::string_view a, std::string_view b) {
    for (size_t column : {2, 0, 1, 3})
        if (!same_cell(fields[column], a, b)) return false;
    return true;
}

}  // namespace morvane
