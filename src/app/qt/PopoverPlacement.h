#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kalbex {

// Where the settings popup goes (its top-left corner, in Qt's global coordinates).
//
// With the tray icon's rectangle: beside the icon, on the side away from the screen edge the icon
// is nearest to (the edge its panel sits at): above an icon at the bottom, below one at the top,
// to the right of one at the left edge, to the left of one at the right edge; centred on the icon
// along that edge. When the tray cannot tell (an invalid rectangle): in the corner of the
// available area nearest the panel, which is the edge the available area is most cut from, the
// bottom-right corner when it is not cut at all. Either way kept inside `available`.
QPoint popoverPosition(const QRect& icon, const QRect& screen, const QRect& available, const QSize& popover);

}  // namespace kalbex
