// The rows of a report ListView. A row is either a row of texts (made by
// list_insert_row and list_set_cell_text) or a stored row: a record's bytes
// as its file holds them, whose cell texts are made only when the view paints
// them, a caller reads them or assistive technology asks. A list of a
// million stored rows thus costs its bytes and four more per row, and
// shows as fast as its bytes can be read.
//
// Rows appended one by one reach the view in one batch when control is back
// in the event loop, so that a rebuild of many rows costs one view layout
// instead of one per row; a replacement of every row reaches it at once.
//
// The model is a plain table model (row r, column c), so a proxy can sit on
// top; cell() and stored_row() answer by the model's own row numbers.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "values/typed_value.h"

namespace morvane {

// The text of one cell of a stored row, from the row's bytes.
using StoredCellText = std::function<Text(std::string_view row_bytes, int column)>;
// Whether two stored rows show the same text in every cell: exactly what
// comparing their cell texts would say, at less cost than making them.
using StoredRowsAlike = std::function<bool(std::string_view a, std::string_view b)>;
// Hands rows over, chunk by chunk, to be stored.
using StoredRowsSink = std::function<void(std::string_view rows)>;

// Fixed-width rows in blocks of equal size: appending never moves the rows
// already there, so adding one row to a million costs one row. A reset keeps
// the blocks' memory for the next rows, so a rebuild of the same list
// writes into memory it already has instead of fresh pages. A row changed
// is written over in its slot, and a slot let go takes the next row placed,
// so a session of edits, deletions and restores holds no more rows than the
// most it showed at once.
class StoredRowBlocks {
public:
    void reset(size_t row_width);
    uint32_t count() const { return count_; }
    size_t row_width() const { return row_width_; }
    // Appends whole rows; gives the slot of the first.
    uint32_t append(std::string_view rows);
    // One row, into a slot let go if there is one; gives its slot.
    uint32_t place(std::string_view row);
    void overwrite(uint32_t slot, std::string_view row);
    // The slot's row is no longer shown.
    void let_go(uint32_t slot) { free_slots_.push_back(slot); }
    std::string_view row(uint32_t slot) const;
    // The memory the blocks hold.
    size_t bytes_held() const;

private:
    static constexpr size_t rows_per_block = 4096;
    size_t row_width_ = 0;
    uint32_t count_ = 0;
    size_t blocks_in_use_ = 0;
    std::vector<std::string> blocks_;
    std::vector<uint32_t> free_slots_;
};

class ListRowsModel : public QAbstractTableModel {
public:
    explicit ListRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void set_headers(std::vector<Text> headers);

    int row_count() const { return static_cast<int>(rows_.size()); }
    int insert_row();
    // A stored row that is given a text becomes a row of texts first.
    void set_cell(int row, int column, const Text& text);
    // Empty when the row or the column does not exist.
    Text cell(int row, int column) const;
    void delete_row(int row);
    void delete_all();

    // Replaces every row by the rows that produce hands to its sink,
    // row_width bytes each, whose cells cell_text makes; alike (may be
    // empty) compares two of them.
    void show_stored_rows(size_t row_width, StoredCellText cell_text, StoredRowsAlike alike,
                          const std::function<void(const StoredRowsSink&)>& produce);
    // Appends one stored row of the width and cells of the last
    // show_stored_rows; gives its index, -1 when its width differs.
    int append_stored_row(std::string_view bytes);
    // Gives a stored row the bytes of its record as changed; false (nothing
    // changes) for a row of texts, no row, or bytes of another width.
    bool replace_stored_row(int row, std::string_view bytes);
    // The bytes of a stored row; empty for a row of texts or no row.
    std::string_view stored_row(int row) const;
    // How many rows above `row` show the same texts as it in every cell.
    int count_alike_above(int row) const;
    // How many rows in [first, end) show the same texts as `row` in its
    // first `columns` cells; 0 when the row does not exist. Rows of texts
    // are compared where they are kept, and stored rows by `alike` when all
    // cells count: no cell text is copied or made for them.
    int count_alike(int row, int first, int end, int columns) const;
    // True when every row is a stored row (an empty list included).
    bool only_stored_rows() const { return text_rows_in_use_ == 0; }
    // The memory the stored rows' bytes take.
    size_t stored_bytes() const { return stored_.bytes_held(); }

    // Tells the view about rows and cells changed since the last batch.
    void publish();

    // A view asks for the index of every row each time it lays its rows out
    // (a million times for a million rows): answered here as the table
    // model answers, without its calls of rowCount and columnCount.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A row is a slot of the stored blocks, or, with this bit, an index of text_rows_.
    static constexpr uint32_t text_row_bit = 0x80000000u;

    void schedule_publish();
    // The cells [first_column, last_column] of the row show other texts.
    void mark_changed(int row, int first_column, int last_column);
    // The columns whose texts differ between two stored rows; the whole row
    // when none does (the bytes differ all the same, in a value no cell shows).
    std::pair<int, int> changed_columns(std::string_view before, std::string_view after) const;
    std::vector<Text>& text_row_of(int row);

    std::vector<Text> headers_;
    std::vector<uint32_t> rows_;
    StoredRowBlocks stored_;
    StoredCellText cell_text_;
    StoredRowsAlike alike_;
    std::vector<std::vector<Text>> text_rows_;
    int text_rows_in_use_ = 0;
    int published_rows_ = 0;
    int dirty_first_ = -1, dirty_last_ = -1;
    int dirty_first_column_ = -1, dirty_last_column_ = -1;
    bool publish_scheduled_ = false;
};

}  // namespace morvane
