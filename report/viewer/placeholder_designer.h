// Stand-in designer control until the WYSIWYG designer is in: the template's JSON text
// beside a live preview. Edits count as pending until applied.
#pragma once

#include "page_view.h"
#include "report_engine.h"

#include <QWidget>

class QPlainTextEdit;

namespace tessreport {

class ReportEngine;

class PlaceholderDesigner : public QWidget, public IDesigner {
    Q_OBJECT
public:
    explicit PlaceholderDesigner(QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void AttachEngine(IReportEngine* engine) override;
    void SetCreationSetting(const QString&) override {}
    void Activate() override { ReloadDesigner(); }
    IReportEngine* GetEditedEngine() override;
    void ReloadDesigner() override;
    bool IsTemplateEmpty() const override;
    bool HasPendingEdit() const override;
    // Throws std::runtime_error with the reason when the text is not a readable template;
    // the engine keeps its template then.
    void ApplyPendingEdit() override;

private:
    void refreshPreview();
    ReportEngine* engine = nullptr;
    QPlainTextEdit* editor;
    PageView* preview;
};

} // namespace tessreport
