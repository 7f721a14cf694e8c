// Saving a window's picture as the screen shows it.
#pragma once

#include <QDir>
#include <QString>

class QRect;
class QWidget;

namespace morvane {

// Lets the window system map, frame, lay out and paint what was just shown:
// runs the event loop for that long.
void settle(int milliseconds = 400);

// Saves what the screen shows over the window's frame as `name` in `out`:
// under a window manager its caption and border too, and any popup that
// lies over it. Without a screen to read (offscreen), the window's own
// painting. Says what it wrote on stdout, or what it could not write on stderr.
bool save_window_picture(QWidget* window, const QDir& out, const QString& name);

// The same for an area of the screen.
bool save_screen_picture(const QRect& area, const QDir& out, const QString& name);

}  // namespace morvane
