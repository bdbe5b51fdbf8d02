#include "plugin.h"

#include "designer/label_designer.h"
#include "engine/report_engine_impl.h"
#include "viewer/print_viewer.h"

namespace tessreport {

std::unique_ptr<IReportEngine> ReportComponentPlugin::createEngine() {
    return std::make_unique<ReportEngine>();
}

IPrintViewer* ReportComponentPlugin::createViewer(QWidget* parent) {
    return new PrintViewer(parent);
}

IDesigner* ReportComponentPlugin::createDesigner(QWidget* parent) {
    return new LabelDesigner(parent);
}

} // namespace tessreport
