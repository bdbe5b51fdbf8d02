// The viewer control: the engine's template filled with its parameters' sample values.
#pragma once

#include "page_view.h"
#include "report_engine.h"

#include <QPrinter>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QScrollArea;
class QToolBar;
class QAction;

namespace tessreport {

class PrintedView;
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
    void SetPrintJournal(IPrintJournal* j) override { journal = j; }

    // The work behind the commands, without dialogs. False with *error on failure.
    bool exportPdf(const QString& path, QString* error = nullptr);
    bool exportPng(const QString& path, double dpi, QString* error = nullptr);
    bool print(QPrinter& printer, QString* error = nullptr);
    // The label through a printer profile (printers/): raw to its printer, or its system
    // printer with the calibration offset.
    // *labels: how many labels the printer took.
    bool printToProfile(const QString& profileName, QString* error = nullptr,
                        int* labels = nullptr);

    PageView* pageView() const { return view; }
    // The label as the printer prints it, beside the preview while 并排显示打印效果 is checked.
    PrintedView* printedView() const { return printed; }
    QToolBar* toolBar() const { return bar; }
    // What the last print or export did ("已导出到 …", "已发送 1 张标签到 …").
    QString statusText() const;
    // Where 导出PDF and 导出PNG ask for the file (title, filter); tests replace it.
    std::function<QString(QWidget*, const QString&, const QString&)> chooseSaveFile;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    IPrintJournal* journal = nullptr;
    void fitToolbar();
    void updateCommands();
    void rebuild();
    void setZoom(double pxPerMm, bool fit);
    double actualPxPerMm() const;
    void applyFit();
    void report(const QString& error);
    void showStatus(const QString& text);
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
    void onShowPrinted(bool on);

    ReportEngine* engine = nullptr;
    QToolBar* bar;
    QScrollArea* scroll;
    PageView* view;
    PrintedView* printed;
    QCheckBox* showPrinted;
    QLabel* status;
    std::unique_ptr<QPrinter> printer;
    bool fitMode = true;
    bool showing = false;
};

} // namespace tessreport
