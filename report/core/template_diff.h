// What changed between two templates, in the user's words (Chinese), compared model to model:
// two texts that differ only in how they are written compare equal.
#pragma once

#include "model.h"

#include <QStringList>

namespace tessreport {

// One line per change from `before` to `after`, in this order: the label (size, margins,
// background), the parameters (removed, renamed, added, changed, reordered) and the objects
// (removed, renamed, added; then each kept object moved, resized or otherwise changed; then
// their order). Objects are named by their names; a parameter's rename is not counted again as
// a change of the texts that use it. Empty when nothing changed.
QStringList describeChanges(const Template& before, const Template& after);

} // namespace tessreport
