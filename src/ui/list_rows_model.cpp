/*
 * Keeps the order of the rows in rows_, whose entries point either into the stored blocks or into
 * text_rows_, so a deletion shifts only these small references. Changes are made at once in the
 * model's own rows, while the view hears of appended rows and edited cells later, through
 * publish(). Until then cell() answers for a new row that index(), rowCount() and data() do not
 * admit yet. Deletions and whole replacements bring both counts level before they return.
 */
#include "ui/list_rows_model.h"

#include <algorithm>
#include <cstring>

#include "ui/qt_text.h"

namespace morvane {

void StoredRowBlocks::reset(size_t row_width) {
    // Blocks are reserved for 4096 rows of one width, so they are kept only while the width stays;
    // clearing the strings below empties them without giving up their capacity.
    if (row_width != row_width_) blocks_.clear();
    row_width_ = row_width;
    count_ = 0;
    blocks_in_use_ = 0;
    for (std::string& block : blocks_) block.clear();
    free_slots_.clear();
}

uint32_t StoredRowBlocks::append(std::string_view rows) {
    const uint32_t first = count_;
    if (row_width_ == 0) return first;
    const size_t block_bytes = rows_per_block * row_width_;
    // A block's size and the input are both multiples of the row width, so no row straddles two
    // blocks. With 10-byte rows a block holds 40960 bytes: if 40950 are used and three rows come,
    // the first pass takes 10 bytes and the second puts 20 in the next block.
    while (!rows.empty()) {
        if (blocks_in_use_ == 0 || blocks_[blocks_in_use_ - 1].size() == block_bytes) {
            // After a reset, blocks emptied earlier are still here and are filled again before a
            // new one is made.
            if (blocks_in_use_ == blocks_.size()) {
                blocks_.emplace_back();
                blocks_.back().reserve(block_bytes);
            }
            ++blocks_in_use_;
        }
        std::string& block = blocks_[blocks_in_use_ - 1];
        const size_t taken = std::min(rows.size(), block_bytes - block.size());
        block.append(rows.substr(0, taken));
        rows.remove_prefix(taken);
        count_ += static_cast<uint32_t>(taken / row_width_);
    }
    return first;
}

uint32_t StoredRowBlocks::place(std::string_view row) {
    if (free_slots_.empty()) return append(row);
    const uint32_t slot = free_slots_.back();
    free_slots_.pop_back();
    overwrite(slot, row);
    return slot;
}

void StoredRowBlocks::overwrite(uint32_t slot, std::string_view row) {
    std::string& block = blocks_[slot / rows_per_block];
    // memmove: the new bytes may be read from the very slot.
    std::memmove(block.data() + (slot % rows_per_block) * row_width_, row.data(), row_width_);
}

size_t StoredRowBlocks::bytes_held() const {
    size_t bytes = free_slots_.capacity() * sizeof(uint32_t);
    for (const std::string& block : blocks_) bytes += block.capacity();
    return bytes;
}

std::string_view StoredRowBlocks::row(uint32_t slot) const {
    // With 20-byte rows, slot 5000 lies in block 1 at byte 904 * 20 = 18080.
    const std::string& block = blocks_[slot / rows_per_block];
    return std::string_view(block).substr((slot % rows_per_block) * row_width_, row_width_);
}

void ListRowsModel::set_headers(std::vector<Text> headers) {
    beginResetModel();
    headers_ = std::move(headers);
    endResetModel();
}

int ListRowsModel::insert_row() {
    rows_.push_back(text_row_bit | static_cast<uint32_t>(text_rows_.size()));
    text_rows_.emplace_back(headers_.size());
    ++text_rows_in_use_;
    schedule_publish();
    return row_count() - 1;
}

std::vector<Text>& ListRowsModel::text_row_of(int row) {
    uint32_t& ref = rows_[static_cast<size_t>(row)];
    if (!(ref & text_row_bit)) {
        std::vector<Text> cells;
        // The texts are made before the slot is let go, since cell() still finds the row's bytes
        // through ref.
        for (int column = 0; column < columnCount(); ++column) cells.push_back(cell(row, column));
        stored_.let_go(ref);
        ref = text_row_bit | static_cast<uint32_t>(text_rows_.size());
        text_rows_.push_back(std::move(cells));
        ++text_rows_in_use_;
    }
    return text_rows_[ref & ~text_row_bit];
}

void ListRowsModel::set_cell(int row, int column, const Text& text) {
    if (row < 0 || row >= row_count() || column < 0 || column >= columnCount()) return;
    text_row_of(row)[static_cast<size_t>(column)] = text;
    mark_changed(row, column, column);
}

void ListRowsModel::mark_changed(int row, int first_column, int last_column) {
    if (row >= published_rows_) return;  // the view has not seen it yet
    // One rectangle covers all changes of a batch: edits at row 2, column 1 and row 5, column 3
    // report rows 2 to 5 and columns 1 to 3. -1 means nothing is marked.
    dirty_first_ = dirty_first_ < 0 ? row : std::min(dirty_first_, row);
    dirty_last_ = std::max(dirty_last_, row);
    dirty_first_column_ = dirty_first_column_ < 0 ? first_column : std::min(dirty_first_column_, first_column);
    dirty_last_column_ = std::max(dirty_last_column_, last_column);
    schedule_publish();
}

Text ListRowsModel::cell(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || column >= columnCount()) return Text();
    const uint32_t ref = rows_[static_cast<size_t>(row)];
    if (ref & text_row_bit) return text_rows_[ref & ~text_row_bit][static_cast<size_t>(column)];
    return cell_text_ ? cell_text_(stored_.row(ref), column) : Text();
}

std::string_view ListRowsModel::stored_row(int row) const {
    if (row < 0 || row >= row_count()) return {};
    const uint32_t ref = rows_[static_cast<size_t>(row)];
    return (ref & text_row_bit) ? std::string_view() : stored_.row(ref);
}

int ListRowsModel::count_alike_above(int row) const { return count_alike(row, 0, row, columnCount()); }

// Rows of one kind are compared directly; a mixed pair, or stored rows when fewer columns count or
// no alike_ was given, falls back to cell texts. The row itself is counted when it lies in the
// range, which count_alike_above avoids by ending at it.
int ListRowsModel::count_alike(int row, int first, int end, int columns) const {
    if (row < 0 || row >= row_count()) return 0;
    columns = std::clamp(columns, 0, columnCount());
    const uint32_t ref = rows_[static_cast<size_t>(row)];
    const bool texts = (ref & text_row_bit) != 0;
    const bool by_bytes = !texts && alike_ && columns == columnCount();
    std::vector<Text> cells;  // the row's texts, made once if a row must be compared by them
    int alike = 0;
    for (int other = std::max(first, 0); other < std::min(end, row_count()); ++other) {
        const uint32_t other_ref = rows_[static_cast<size_t>(other)];
        const bool other_texts = (other_ref & text_row_bit) != 0;
        if (texts && other_texts) {
            // The first cell tells most rows apart: std::equal compares it first.
            const std::vector<Text>& mine = text_rows_[ref & ~text_row_bit];
            const std::vector<Text>& theirs = text_rows_[other_ref & ~text_row_bit];
            alike += std::equal(mine.begin(), mine.begin() + columns, theirs.begin()) ? 1 : 0;
            continue;
        }
        if (by_bytes && !other_texts) {
            alike += alike_(stored_.row(other_ref), stored_.row(ref)) ? 1 : 0;
            continue;
        }
        if (cells.empty())
            for (int column = 0; column < columns; ++column) cells.push_back(cell(row, column));
        bool same = true;
        for (int column = 0; column < columns && same; ++column) same = cell(other, column) == cells[size_t(column)];
        alike += same ? 1 : 0;
    }
    return alike;
}

void ListRowsModel::delete_row(int row) {
    if (row < 0 || row >= row_count()) return;
    // The view must know every row before one is taken out: this brings published_rows_ level with
    // row_count(), and sends the pending changed range while its row numbers still hold.
    publish();
    beginRemoveRows(QModelIndex(), row, row);
    const uint32_t ref = rows_[static_cast<size_t>(row)];
    // A text row's entry stays in text_rows_, because erasing it would shift the indexes other
    // rows hold; only the count drops.
    if (ref & text_row_bit)
        --text_rows_in_use_;
    else
        stored_.let_go(ref);
    rows_.erase(rows_.begin() + row);
    --published_rows_;
    endRemoveRows();
}

void ListRowsModel::delete_all() {
    beginResetModel();
    rows_.clear();
    text_rows_.clear();
    text_rows_in_use_ = 0;
    stored_.reset(stored_.row_width());
    published_rows_ = 0;
    dirty_first_ = dirty_last_ = dirty_first_column_ = dirty_last_column_ = -1;
    endResetModel();
}

void ListRowsModel::show_stored_rows(size_t row_width, StoredCellText cell_text, StoredRowsAlike alike,
                                     const std::function<void(const StoredRowsSink&)>& produce) {
    beginResetModel();
    text_rows_.clear();
    text_rows_in_use_ = 0;
    cell_text_ = std::move(cell_text);
    alike_ = std::move(alike);
    stored_.reset(row_width);
    // A chunk is cut to whole rows: with a width of 10, a chunk of 25 bytes stores two rows, and
    // its last 5 bytes are not joined to the next chunk. rows_ is sized once, after produce
    // returns, so the sink is of use only during that call.
    produce([this, row_width](std::string_view rows) {
        if (row_width) stored_.append(rows.substr(0, rows.size() / row_width * row_width));
    });
    rows_.resize(stored_.count());
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = static_cast<uint32_t>(i);
    published_rows_ = row_count();
    dirty_first_ = dirty_last_ = dirty_first_column_ = dirty_last_column_ = -1;
    endResetModel();
}

int ListRowsModel::append_stored_row(std::string_view bytes) {
    if (stored_.row_width() == 0 || bytes.size() != stored_.row_width()) return -1;
    rows_.push_back(stored_.place(bytes));
    schedule_publish();
    return row_count() - 1;
}

bool ListRowsModel::replace_stored_row(int row, std::string_view bytes) {
    const std::string_view before = stored_row(row);
    if (before.empty() || bytes.size() != stored_.row_width()) return false;
    // An edit changes a cell or two: the view repaints only those.
    const auto [first, last] = changed_columns(before, bytes);
    // The columns had to be compared first, since before is a view into this very slot.
    stored_.overwrite(rows_[static_cast<size_t>(row)], bytes);
    mark_changed(row, first, last);
    return true;
}

std::pair<int, int> ListRowsModel::changed_columns(std::string_view before, std::string_view after) const {
    int first = -1, last = -1;
    // The result is one span: texts differing in columns 1 and 4 give {1, 4}, with the unchanged
    // ones between. Without cell_text_ the loop does not run and the whole row is reported.
    for (int column = 0; cell_text_ && column < columnCount(); ++column) {
        if (cell_text_(before, column) == cell_text_(after, column)) continue;
        if (first < 0) first = column;
        last = column;
    }
    if (first < 0) return {0, columnCount() - 1};
    return {first, last};
}

// Many changes share one queued call, which runs when the event loop next takes it; Qt drops it if
// the model is destroyed first.
void ListRowsModel::schedule_publish() {
    if (publish_scheduled_) return;
    publish_scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { publish(); }, Qt::QueuedConnection);
}

// May also be called directly; the call still queued then finds nothing left, or takes whatever
// came since.
void ListRowsModel::publish() {
    publish_scheduled_ = false;
    if (dirty_first_ >= 0 && dirty_first_ < published_rows_) {
        emit dataChanged(index(dirty_first_, dirty_first_column_),
                         index(std::min(dirty_last_, published_rows_ - 1), dirty_last_column_));
    }
    dirty_first_ = dirty_last_ = dirty_first_column_ = dirty_last_column_ = -1;
    // With 10 rows published and 13 present, rows 10 to 12 are announced. published_rows_ has to
    // rise between the begin and end calls, since a view may ask for the new rows as soon as the
    // insertion ends.
    if (published_rows_ < row_count()) {
        beginInsertRows(QModelIndex(), published_rows_, row_count() - 1);
        published_rows_ = row_count();
        endInsertRows();
    }
}

QModelIndex ListRowsModel::index(int row, int column, const QModelIndex& parent) const {
    const bool exists = !parent.isValid() && row >= 0 && column >= 0 && row < published_rows_ &&
                        column < static_cast<int>(headers_.size());
    return exists ? createIndex(row, column) : QModelIndex();
}

bool ListRowsModel::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && published_rows_ > 0 && !headers_.empty();
}

int ListRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : published_rows_; }

int ListRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ListRowsModel::data(const QModelIndex& index, int role) const {
    // Only the display text is answered, and for a stored row it is made anew from the bytes at
    // each call.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= published_rows_) return {};
    return to_qt(cell(index.row(), index.column()));
}

QVariant ListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(headers_.size())) return {};
    if (role == Qt::DisplayRole) return to_qt(headers_[static_cast<size_t>(section)]);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace morvane
