#pragma once

class QWidget;

namespace kalbex {

// Lets pointer events pass through a window of ours to what is below (true) or takes them (false),
// without unmapping it. Nothing happens before the window exists.
void setClickThrough(QWidget& window, bool clickThrough);

}  // namespace kalbex
