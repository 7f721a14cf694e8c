// The report-style ListView over its ListRowsModel.
#pragma once

#include <QTreeView>
#include <vector>

#include "ui/list_rows_model.h"
#include "values/typed_value.h"

namespace morvane {

class ListView : public QTreeView {
public:
    explicit ListView(QWidget* parent = nullptr);

    ListRowsModel& rows() { return model_; }
    void set_columns(const std::vector<std::pair<Text, int>>& headers_and_widths);
    // The first selected row of the list's own model, -1 when none (mapped
    // back through a proxy that shows the rows sorted or filtered).
    int current_row() const;
    // The selection shows while the window is inactive too (by default it
    // shows only while the list's window is the active one).
    void keep_selection_shown();
    // After its rows were replaced: a shown list lays them out at once, so
    // that they are painted once. Left to itself, Qt lays them out for the
    // next paint and then once more from a timer after it, painting the
    // whole list a second time.
    void lay_out_replaced_rows();
    // Keeps the rows clear of a strip of this height laid over the list's
    // bottom edge (a bar opened over it): the rows end above it, so the last
    // row can still be scrolled into sight. 0: the whole list shows rows.
    void reserve_bottom(int pixels);

protected:
    void updateGeometries() override;

private:
    ListRowsModel model_;
    int reserved_bottom_ = 0;
};

}  // namespace morvane
