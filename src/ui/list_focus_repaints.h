// When a list gains or loses the keyboard focus, or its window becomes
// active or inactive (a message box coming up over it, a dialog closing),
// Qt's item views repaint every visible row. What looks different then is
// only the current row (its focus frame) and, when the window's activation
// changes, the selected rows (an inactive window may show its selection in
// another colour, or not at all). Painting a row of cells costs far more
// than any of the rest of such a change, so this keeps those repaints to
// the rows that change. The column header, which Qt also repaints whole on
// each activation change, is left as it is when it looks the same in both.
//
// Where the palette's active and inactive colours differ in anything but
// the selection's, every row changes look with the window's activation, and
// the whole list is repainted as Qt would; so it is too when the list
// scrolled while the focus moved.
#pragma once

class QAbstractItemView;

namespace morvane {

void repaint_only_rows_focus_changes(QAbstractItemView* view);

}  // namespace morvane
