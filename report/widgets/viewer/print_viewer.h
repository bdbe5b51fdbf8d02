// The viewer control: the engine's template filled with its parameters' sample values.
#pragma once

#include "page_view.h"
#include "report_engine.h"

#include <QPrinter>
#include <QWidget>
#include <memory>

class QScrollArea;
class QToolBar;
class QAction;

namespace tessreport {

class ReportEngine;

class PrintViewer : public QWidget, public IPrintViewer {
    Q_OBJECT
public:
    explicit PrintViewer(QWidget* parent = nullptr);
    ~PrintViewer() override;

    QWidget* widget() override { return this; }
    void AttachEngine(IReportEngine* engine) override;
    // "fit" (the default), "actual", or a zoom in percent of actual size ("150").
    void SetCreationSetting(const QString& setting) override;
    void Activate() override;
    void SetupViewerCommands() override;
    void StopPreview() override;
    void ShowPreview() override;

    // The work behind the commands, without dialogs. False with *error on failure.
    bool exportPdf(const QString& path, QString* error = nullptr);
    bool exportPng(const QString& path, double dpi, QString* error = nullptr);
    bool print(QPrinter& printer, QString* error = nullptr);
    // The label through a printer profile (printers/): raw to its printer, or its system
    // printer with the calibration offset.
    bool printToProfile(const QString& profileName, QString* error = nullptr);

    PageView* pageView() const { return view; }
    QToolBar* toolBar() const { return bar; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fitToolbar();
    void updateCommands();
    void rebuild();
    void setZoom(double pxPerMm, bool fit);
    double actualPxPerMm() const;
    void applyFit();
    void report(const QString& error);
    QAction* command(const char* id, const QString& text, const char* icon,
                     void (PrintViewer::*slot)());
    void onPrint();
    void onSystemPrint();
    void onPrintSetup();
    void onExportPdf();
    void onExportPng();
    void onZoomIn();
    void onZoomOut();
    void onFit();
    void onActualSize();

    ReportEngine* engine = nullptr;
    QToolBar* bar;
    QScrollArea* scroll;
    PageView* view;
    std::unique_ptr<QPrinter> printer;
    bool fitMode = true;
    bool showing = false;
};

} // namespace tessreport
