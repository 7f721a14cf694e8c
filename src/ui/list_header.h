// The column header on top of a ListView.
//
// Qt's header shares the list's selection, and answers every change of it
// by repainting the sections the selected or deselected cells reach: for
// whole rows, all of them (a header as wide as the list, drawn by the style
// section by section, at each deletion, restore or click on a row). It
// shows the selection only when its sections are highlighted and can be
// clicked, which the lists' headers never are: then nothing is repainted.
#pragma once

#include <QHeaderView>

namespace morvane {

class ListHeader : public QHeaderView {
public:
    explicit ListHeader(QWidget* parent = nullptr) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
};

}  // namespace morvane
