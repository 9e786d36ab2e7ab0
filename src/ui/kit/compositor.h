#pragma once

namespace torvane::ui {

// True when the display composes translucent windows, so that a frameless window may draw
// rounded corners and a shadow; false on displays without a compositing manager.
bool CompositorActive();

}  // namespace torvane::ui
