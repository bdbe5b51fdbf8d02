#include "plugin.h"

#include "designer/label_designer.h"
#include "engine/report_engine_impl.h"
#include "viewer/print_viewer.h"
#include "viewer/printer_profiles_dialog.h"

#include <QCoreApplication>
#include <QTranslator>

namespace tessreport {

// The component is loaded by the windows only, and they speak Chinese: its reasons and
// messages too. The plugin stays loaded for the life of the process, so does its catalog.
ReportComponentPlugin::ReportComponentPlugin() {
    auto* chinese = new QTranslator(this);
    if (chinese->load(QStringLiteral(":/i18n/tessreport_zh_CN.qm")))
        QCoreApplication::installTranslator(chinese);
}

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
