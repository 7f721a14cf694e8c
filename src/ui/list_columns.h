// How a report list's fixed columns stay readable: a cell too narrow for
// its text, or cut by the view's right edge, shows the whole text as a
// tooltip; the horizontal scroll bar
// shows only when the columns overflow the view by at least the width of the
// narrowest column (a pixel or two is not worth a bar that hides a row); and
// a double-click on a column's edge in the header fits the column to its
// texts (the item views of Qt do that themselves). Works on any item view
// with a horizontal header, whatever its model.
#pragma once

class QAbstractItemView;
class QHeaderView;

namespace morvane {

void keep_columns_readable(QAbstractItemView* view, QHeaderView* header);

}  // namespace morvane
