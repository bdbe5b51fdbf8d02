#include "placeholder_designer.h"

#include "core/template_format.h"
#include "core/values.h"
#include "plugin/report_engine_impl.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <stdexcept>

namespace tessreport {

PlaceholderDesigner::PlaceholderDesigner(QWidget* parent)
    : QWidget(parent)
    , editor(new QPlainTextEdit)
    , preview(new PageView) {
    auto* split = new QSplitter(this);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* scroll = new QScrollArea;
    scroll->setWidget(preview);
    scroll->setAlignment(Qt::AlignCenter);
    split->addWidget(editor);
    split->addWidget(scroll);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(split);
}

void PlaceholderDesigner::AttachEngine(IReportEngine* e) {
    ReportEngine* ours = ReportEngine::from(e);
    if (e && !ours)
        throw std::invalid_argument("the designer needs an engine object of the report component");
    engine = ours;
}

IReportEngine* PlaceholderDesigner::GetEditedEngine() {
    return engine;
}

void PlaceholderDesigner::ReloadDesigner() {
    editor->setPlainText(engine ? engine->GetTemplateText() : QString());
    editor->document()->setModified(false);
    refreshPreview();
}

bool PlaceholderDesigner::IsTemplateEmpty() const {
    return !engine || engine->templ().isEmpty();
}

bool PlaceholderDesigner::HasPendingEdit() const {
    return editor->document()->isModified();
}

void PlaceholderDesigner::ApplyPendingEdit() {
    if (!engine || !HasPendingEdit())
        return;
    Template t;
    QString error;
    if (!format::read(editor->toPlainText(), t, &error))
        throw std::runtime_error(error.toStdString());
    engine->setTemplate(std::move(t));
    editor->document()->setModified(false);
    refreshPreview();
}

void PlaceholderDesigner::refreshPreview() {
    if (!engine) {
        preview->clear();
        return;
    }
    try {
        const Layout layout(engine->templ());
        preview->setPage(layout.page(sampleValues(engine->templ())));
    } catch (const std::exception& e) {
        preview->setMessage(QString::fromUtf8(e.what()));
    }
}

} // namespace tessreport
