/*
 * Reads both header flags at each selection change, so setting them later restores Qt's repaints.
 */
#include "ui/list_header.h"

namespace morvane {

void ListHeader::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    if (highlightSections() && sectionsClickable()) QHeaderView::selectionChanged(selected, deselected);
}

}  // namespace morvane
