// The report-style ListView. Its rows live in a light model of GBK cells;
// rows appended by a handler reach the view in one batch when control is
// back in the event loop, so that a rebuild of tens of thousands of rows costs
// one view layout instead of one per row.
#pragma once

#include <QAbstractTableModel>
#include <QTreeView>
#include <vector>

#include "values/typed_value.h"

namespace morvane {

class ListRowsModel : public QAbstractTableModel {
public:
    explicit ListRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void set_headers(std::vector<Text> headers);

    int row_count() const { return static_cast<int>(rows_.size()); }
    int insert_row();
    void set_cell(int row, int column, const Text& text);
    // Empty when the row or the column does not exist.
    const Text& cell(int row, int column) const;
    void delete_row(int row);
    void delete_all();

    // Tells the view about rows and cells changed since the last batch.
    void publish();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void schedule_publish();

    std::vector<Text> headers_;
    std::vector<std::vector<Text>> rows_;
    int published_rows_ = 0;
    int dirty_first_ = -1, dirty_last_ = -1;
    bool publish_scheduled_ = false;
};

class ListView : public QTreeView {
public:
    explicit ListView(QWidget* parent = nullptr);

    ListRowsModel& rows() { return model_; }
    void set_columns(const std::vector<std::pair<Text, int>>& headers_and_widths);
    // The first selected row, -1 when none.
    int current_row() const;

private:
    ListRowsModel model_;
};

}  // namespace morvane
