// The contract between the program and the report component: the interfaces the program uses,
// the one the plugin exports and its id. Header only: the program loads the component at run
// time (app/report_loader.h) and links nothing of it.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

// Engine object: holds one template; never shown.
class IReportEngine {
public:
    virtual ~IReportEngine() = default;
    virtual void ClearTemplate() = 0;
    // False when the text is not a template the engine can read fully; the engine is then empty
    // and LastError() says why.
    virtual bool LoadTemplateText(const QString& text) = 0;
    virtual QString GetTemplateText() const = 0;
    // Fixes the text output (UTF-8, stable key order) before GetTemplateText.
    virtual void ApplyTextSettings() = 0;
    virtual QString LastError() const = 0;
    // What changed from the template in olderText to this engine's template, one line per
    // change in the user's words (none when nothing did), compared template to template, not
    // text to text. False when olderText is not a template the engine can read: LastError() then
    // says why; the engine's own template stays as it is either way.
    virtual bool DescribeChangesFrom(const QString& olderText, QStringList& changes) = 0;
};

// A control hosted in a panel of the program. The widget is owned by its Qt parent; the interface
// lives exactly as long as the widget.
class IReportControl {
public:
    virtual ~IReportControl() = default;
    virtual QWidget* widget() = 0;
    virtual void AttachEngine(IReportEngine* engine) = 0;
    // The one creation setting a control receives before it is activated.
    virtual void SetCreationSetting(const QString& setting) = 0;
    virtual void Activate() = 0;
};

// Supplied by the program, which keeps the print journal: every print of a viewer that has one
// asks it first. A label for a label printer (raw) is recorded before anything is sent and its
// outcome after; a system printer's print (its output cannot be repeated byte for byte) may go
// unrecorded.
class IPrintJournal {
public:
    virtual ~IPrintJournal() = default;
    // Before sending one label to `profile` (empty: the system print dialog's printer) at
    // `address` with `values`: records it when it is `raw` and fills the values of counter-bound
    // parameters with the numbers taken for it. False: nothing may be sent, `reason` says why in
    // the user's words. `job` names the record for the outcome (0: none was made).
    virtual bool BeginPrint(const QString& profile, const QString& address, bool raw,
                            QHash<QString, QString>& values, qint64& job, QString& reason) = 0;
    // After sending: the printer got the label (sent), or not, with the reason.
    virtual void EndPrint(qint64 job, bool sent, const QString& reason) = 0;
};

class IPrintViewer : public IReportControl {
public:
    // Print, print set-up, export PDF, export PNG, zoom in, zoom out, fit, actual size.
    virtual void SetupViewerCommands() = 0;
    virtual void StopPreview() = 0;
    virtual void ShowPreview() = 0;
    // The journal prints to a printer profile are recorded in; null (the default) records none.
    // Not owned; it outlives the viewer.
    virtual void SetPrintJournal(IPrintJournal* journal) = 0;
};

// A parameter's counter as the designer edits it (the template's "counter" object).
struct CounterSpec {
    QString name;
    QString prefix;
    int width = 0;
    bool perBatch = false;
    int ssccExtension = -1; // 0-9: the value is an SSCC; -1: prefix and padded number
};

// Supplied by the program, which keeps the counters: what a counter-bound parameter would print
// next, without taking the number. The designer shows it beside the definition.
class ICounterPreview {
public:
    virtual ~ICounterPreview() = default;
    // Answers later, on the caller's thread, through `done`: ok with the value, or not ok with
    // the reason in the user's words. `done` may be called after the designer asked again;
    // the designer keeps the answer to its latest question only.
    virtual void PreviewCounter(const CounterSpec& wanted,
                                std::function<void(bool ok, const QString& text)> done) = 0;
};

class IDesigner : public IReportControl {
public:
    virtual IReportEngine* GetEditedEngine() = 0;
    virtual void ReloadDesigner() = 0;
    virtual bool IsTemplateEmpty() const = 0;
    virtual bool HasPendingEdit() const = 0;
    virtual void ApplyPendingEdit() = 0;
    // The names of the objects that cannot print as the design stands (the reasons are shown
    // in the designer), in the template's order; empty when every object prints.
    virtual QStringList UnprintableObjects() const = 0;
    // The program's counters, for the preview of a counter-bound parameter; null (the default)
    // shows no preview. Not owned; it outlives the designer.
    virtual void SetCounterPreview(ICounterPreview* preview) = 0;
};

// What the plugin exports.
class IReportComponent {
public:
    virtual ~IReportComponent() = default;
    virtual std::unique_ptr<IReportEngine> createEngine() = 0;
    virtual IPrintViewer* createViewer(QWidget* parent) = 0;
    virtual IDesigner* createDesigner(QWidget* parent) = 0;
    // "打印机配置": the workstation's printer profiles, as a modal dialog. True when saved.
    virtual bool ShowPrinterProfiles(QWidget* parent) = 0;
};

#define TessmarkReportComponent_iid "com.brevant.tessmark.IReportComponent/6"
Q_DECLARE_INTERFACE(IReportComponent, TessmarkReportComponent_iid)

// Raised when the component is not installed or cannot be loaded: "not registered".
class ReportComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
