// Spin boxes, combo boxes and sliders take the mouse wheel only once they have focus: scrolling
// a panel over them must not change a value nobody clicked. Installed once on the application,
// so it holds in every window and dialog, the report component's included.
#pragma once

#include <QObject>

namespace tessmark::wheel_guard {

// Installs the filter on the application (once; later calls do nothing).
void install();

} // namespace tessmark::wheel_guard
