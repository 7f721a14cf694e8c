/*
 * Filters and sorts the rows of a ListRowsModel from keys worked out ahead, so that neither a
 * search nor a comparison parses cell text again. The keys sit in a vector indexed by source row,
 * which the model's signals keep in step. Setting a search or a period invalidates the proxy,
 * which then asks filterAcceptsRow and lessThan about source rows, and both answer from the keys.
 * Text columns compare by ranks built at the first comparison and dropped whenever the source rows
 * change.
 */
#include "ledger/entry_filter_model.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

#include "ui/list_rows_model.h"
#include "ui/qt_text.h"
#include "values/date_time.h"
#include "values/gbk.h"
#include "values/text_form.h"

namespace morvane {
namespace {

constexpr int moment_column = 0;
constexpr int amount_column = 2;

// Only ASCII letters are folded: the search is without regard to case for
// them and exact for every other character.
std::string fold_ascii(std::string text) {
    // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so this range test cannot touch
    // them.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

EntryFilterModel::EntryFilterModel(ListRowsModel& rows, QObject* parent) : QSortFilterProxyModel(parent), rows_(rows) {
    // The keys must follow the model before the proxy reads them, so these
    // connections come before the proxy's own (made by setSourceModel).
    watch_rows();
    setSourceModel(&rows_);
    setDynamicSortFilter(true);
}

EntryFilterModel::RowKeys EntryFilterModel::keys_of(int source_row) const {
    RowKeys keys;
    const Text moment = rows_.cell(source_row, moment_column);
    // A moment text that does not parse counts as 0, both for the period and for sorting.
    keys.moment = parse_date_time_text(moment).value_or(0);
    keys.amount = static_cast<int64_t>(parse_number(rows_.cell(source_row, amount_column)));
    Text joined = moment;
    for (int column = 1; column < rows_.columnCount(); ++column) {
        // The separator keeps a search from matching across two cells: way "x1" beside amount "20"
        // is not found by "12".
        joined += '\x1f';
        joined += rows_.cell(source_row, column);
    }
    // Folding must follow the conversion: the second byte of a GBK character can lie in A to Z,
    // and folding it there would turn it into another character.
    keys.folded = fold_ascii(gbk_to_utf8(joined));
    return keys;
}

void EntryFilterModel::watch_rows() {
    // After a reset or a layout change any row may have moved, so no key can be kept.
    auto rebuild = [this] {
        keys_.clear();
        keys_.reserve(size_t(rows_.rowCount()));
        for (int row = 0; row < rows_.rowCount(); ++row) keys_.push_back(keys_of(row));
        ranked_column_ = -1;
    };
    rebuild();
    connect(&rows_, &QAbstractItemModel::modelReset, this, rebuild);
    connect(&rows_, &QAbstractItemModel::layoutChanged, this, rebuild);
    connect(&rows_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        std::vector<RowKeys> added;
        for (int row = first; row <= last; ++row) added.push_back(keys_of(row));
        // Keys from `first` on move up with their rows: when rows 2 to 3 are inserted, the old key
        // 2 becomes key 4.
        keys_.insert(keys_.begin() + first, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        ranked_column_ = -1;
    });
    connect(&rows_, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        // `last` is inclusive, hence the + 1: removing rows 2 to 4 erases three keys.
        keys_.erase(keys_.begin() + first, keys_.begin() + last + 1);
        ranked_column_ = -1;
    });
    connect(&rows_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& top, const QModelIndex& bottom) {
        for (int row = top.row(); row <= bottom.row() && row < int(keys_.size()); ++row) keys_[size_t(row)] = keys_of(row);
        ranked_column_ = -1;
    });
}

void EntryFilterModel::set_search(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string folded = fold_ascii(std::string(utf8.constData(), size_t(utf8.size())));
    // Texts that differ only in ASCII case fold to the same search and leave the shown rows alone.
    if (folded == search_) return;
    search_ = std::move(folded);
    // One reset of the shown rows instead of a signal per row that comes or goes.
    invalidate();
}

void EntryFilterModel::set_range(std::optional<MomentRange> range) {
    range_ = range;
    invalidate();
}

bool EntryFilterModel::filterAcceptsRow(int source_row, const QModelIndex&) const {
    // A row without a key yet is let through rather than read past the end of the keys.
    if (source_row < 0 || source_row >= int(keys_.size())) return true;
    const RowKeys& keys = keys_[size_t(source_row)];
    if (range_ && !range_->holds(keys.moment)) return false;
    return search_.empty() || keys.folded.find(search_) != std::string::npos;
}

// The ranks stay cached for one column at a time, so asking for another column overwrites the
// vector that an earlier reference points to. For rows B, A, B the texts are numbered B=0, A=1,
// the sorted order is {1, 0}, and the rows get ranks 1, 0, 1.
const std::vector<int32_t>& EntryFilterModel::ranks_of(int column) const {
    if (ranked_column_ == column) return ranks_;
    // Few distinct ways and memos: collate each distinct text once, then
    // rows compare by rank.
    std::unordered_map<Text, int32_t> distinct;
    std::vector<int32_t> text_of_row(size_t(rows_.rowCount()));
    std::vector<QString> texts;
    for (int row = 0; row < rows_.rowCount(); ++row) {
        const auto [place, added] = distinct.try_emplace(rows_.cell(row, column), int32_t(texts.size()));
        if (added) texts.push_back(to_qt(place->first));
        text_of_row[size_t(row)] = place->second;
    }
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::vector<int32_t> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return collator.compare(texts[size_t(a)], texts[size_t(b)]) < 0; });
    std::vector<int32_t> rank_of_text(texts.size());
    for (size_t rank = 0; rank < order.size(); ++rank) rank_of_text[size_t(order[rank])] = int32_t(rank);
    ranks_.resize(text_of_row.size());
    for (size_t row = 0; row < text_of_row.size(); ++row) ranks_[row] = rank_of_text[size_t(text_of_row[row])];
    ranked_column_ = column;
    return ranks_;
}

// Both indexes belong to the source model, so their rows index the keys directly. Amounts compare
// as numbers, which puts 9 before 10 where their texts would not.
bool EntryFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const size_t a = size_t(left.row()), b = size_t(right.row());
    if (a >= keys_.size() || b >= keys_.size()) return a < b;
    switch (left.column()) {
        case moment_column: return keys_[a].moment < keys_[b].moment;
        case amount_column: return keys_[a].amount < keys_[b].amount;
        default: {
            const std::vector<int32_t>& ranks = ranks_of(left.column());
            return ranks[a] < ranks[b];
        }
    }
}

void EntryFilterModel::sort_rows(int column, Qt::SortOrder order) {
    sorted_column_ = column;
    sort(column, order);
}

int64_t EntryFilterModel::shown_sum() const {
    int64_t sum = 0;
    for (int row = 0; row < rowCount(); ++row) {
        // Proxy rows follow the filter and the sort, so each is mapped back to its source row
        // before its key is looked up.
        const size_t source = size_t(mapToSource(index(row, 0)).row());
        if (source < keys_.size()) sum += keys_[source].amount;
    }
    return sum;
}

}  // namespace morvane
