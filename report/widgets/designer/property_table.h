// The properties the panel shows, kind by kind, in the panel's order: how each is read from and
// written into an object, its label and its range.
#pragma once

#include "property_panel.h"

#include <vector>

namespace tessreport {

std::vector<PropertyPanel::Property> allProperties();

} // namespace tessreport
