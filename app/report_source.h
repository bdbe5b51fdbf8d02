// Where the windows get their report objects: the installed report component, or a stand-in
// that tests put in its place.
#pragma once

#include "report_engine.h"

namespace tessmark {

namespace report_source {

// The stand-in when one is set, else report_loader::component() (which throws
// ReportComponentError while the component is not installed).
IReportComponent& component();
// nullptr brings back the installed component.
void setOverride(IReportComponent* stand_in);

} // namespace report_source

} // namespace tessmark
