#include "plugin.h"

#include "designer/label_designer.h"
#include "engine/report_engine_impl.h"
#include "viewer/print_viewer.h"
#include "viewer/printer_profiles_dialog.h"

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

bool ReportComponentPlugin::ShowPrinterProfiles(QWidget* parent) {
    PrinterProfilesDialog dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace tessreport
