#include "report_source.h"

#include "report_loader.h"

namespace tessmark {

namespace report_source {

namespace {
IReportComponent* standIn = nullptr;
}

IReportComponent& component() {
    return standIn ? *standIn : report_loader::component();
}

void setOverride(IReportComponent* stand_in) {
    standIn = stand_in;
}

} // namespace report_source

} // namespace tessmark
