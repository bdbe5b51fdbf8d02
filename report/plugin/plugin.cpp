#include "plugin.h"

#include "report_engine_impl.h"
#include "viewer/placeholder_designer.h"
#include "viewer/print_viewer.h"

namespace tessreport {

std::unique_ptr<IReportEngine> ReportComponentPlugin::createEngine() {
    return std::make_unique<ReportEngine>();
}

IPrintViewer* ReportComponentPlugin::createViewer(QWidget* parent) {
    return new PrintViewer(parent);
}

IDesigner* ReportComponentPlugin::createDesigner(QWidget* parent) {
    return new PlaceholderDesigner(parent);
}

} // namespace tessreport
