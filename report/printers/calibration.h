// The calibration label: a frame 2 mm inside the label's edges, rulers in millimetres from the
// edges, a centre cross and the profile's settings. Printed through the same steps as any label
// (so with the offset), the user measures where the frame landed and corrects the offset.
#pragma once

#include "core/model.h"
#include "profile.h"

namespace tessreport::printers {

// Where the frame lies from each edge of the label.
inline constexpr double kCalibrationInsetMm = 2;

// The label's size: the profile's media (turned when the label runs along the feed), or the
// base label's 100 × 70 mm when the profile takes the template's size.
Template calibrationTemplate(const PrinterProfile& profile);

// The offset that puts the frame where it belongs: the profile's offset plus the difference
// between the 2 mm it should lie from the edge and what was measured.
double correctedOffset(double currentMm, double measuredInsetMm);

} // namespace tessreport::printers
