#include "report_engine_impl.h"

#include "core/template_diff.h"

namespace tessreport {

void ReportEngine::ClearTemplate() {
    model = Template();
    lastError.clear();
    changed();
}

bool ReportEngine::LoadTemplateText(const QString& text) {
    Template t;
    QString error;
    if (!format::read(text, t, &error)) {
        model = Template();
        lastError = error;
        changed();
        return false;
    }
    model = std::move(t);
    lastError.clear();
    changed();
    return true;
}

QString ReportEngine::GetTemplateText() const {
    return format::write(model, style);
}

void ReportEngine::ApplyTextSettings() {
    style = format::Style::Indented;
}

bool ReportEngine::DescribeChangesFrom(const QString& olderText, QStringList& changes) {
    Template older;
    QString error;
    if (!format::read(olderText, older, &error)) {
        lastError = error;
        return false;
    }
    changes = describeChanges(older, model);
    return true;
}

void ReportEngine::setTemplate(Template t) {
    model = std::move(t);
    changed();
}

} // namespace tessreport
