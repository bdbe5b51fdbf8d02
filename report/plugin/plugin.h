// The plugin object QPluginLoader finds in libtessreport.so.
#pragma once

#include "report_engine.h"

#include <QObject>

namespace tessreport {

class ReportComponentPlugin : public QObject, public IReportComponent {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TessmarkReportComponent_iid FILE "tessreport.json")
    Q_INTERFACES(IReportComponent)
public:
    ReportComponentPlugin();
    std::unique_ptr<IReportEngine> createEngine() override;
    IPrintViewer* createViewer(QWidget* parent) override;
    IDesigner* createDesigner(QWidget* parent) override;
    bool ShowPrinterProfiles(QWidget* parent) override;
};

} // namespace tessreport
