// A stand-in report component for the installer tests: the right interface id, nothing else.
// broken=1 builds one with another id, which the installer must refuse.
#include "report_engine.h"

#include <QObject>

#ifndef TESSMARK_FAKE_BROKEN
class FakeReportComponent : public QObject, public IReportComponent {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TessmarkReportComponent_iid)
    Q_INTERFACES(IReportComponent)
public:
    std::unique_ptr<IReportEngine> createEngine() override { return nullptr; }
    IPrintViewer* createViewer(QWidget*) override { return nullptr; }
    IDesigner* createDesigner(QWidget*) override { return nullptr; }
    bool ShowPrinterProfiles(QWidget*) override { return false; }
};
#else
class NotAReportComponent : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.SomethingElse/1")
};
#endif

#include "fake_report_plugin.moc"
