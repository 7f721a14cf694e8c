// The shown rows of an entry list: the rows of its model that the search
// text and the period let through, sorted by a column when the user asked.
// It sits between the ListView and its ListRowsModel only while a filter or
// a sort is in use, so an unfiltered list costs nothing extra.
//
// What it compares is worked out once per row and kept in step with the
// model (rows added, removed or changed): the moment, the amount, the four
// cells as one UTF-8 text folded to ASCII lower case, and for a text column
// its rank in Chinese collation order.
#pragma once

#include <QSortFilterProxyModel>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reports/entry_periods.h"

namespace morvane {

class ListRowsModel;

class EntryFilterModel : public QSortFilterProxyModel {
public:
    EntryFilterModel(ListRowsModel& rows, QObject* parent);

    // Rows whose way, memo, amount text or moment text contain the text
    // (ASCII letters in any case); empty: every row.
    void set_search(const QString& text);
    // Rows whose moment lies in the range; nothing: every row.
    void set_range(std::optional<MomentRange> range);
    bool filters() const { return !search_.empty() || range_.has_value(); }

    // Column -1: the order of the file.
    void sort_rows(int column, Qt::SortOrder order);
    int sorted_column() const { return sorted_column_; }

    // The amounts of the shown rows.
    int64_t shown_sum() const;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct RowKeys {
        double moment = 0;
        int64_t amount = 0;
        std::string folded;  // the four cells, UTF-8, ASCII in lower case, split by 0x1F
    };
    RowKeys keys_of(int source_row) const;
    void watch_rows();
    // The collation rank of every row's text in `column` (1 or 3).
    const std::vector<int32_t>& ranks_of(int column) const;

    ListRowsModel& rows_;
    std::vector<RowKeys> keys_;
    std::string search_;
    std::optional<MomentRange> range_;
    int sorted_column_ = -1;
    mutable int ranked_column_ = -1;
    mutable std::vector<int32_t> ranks_;
};

}  // namespace morvane
