// The engine object: holds one template. Controls of this plugin reach the model through it.
#pragma once

#include "core/model.h"
#include "core/template_format.h"
#include "report_engine.h"

#include <functional>

namespace tessreport {

class ReportEngine : public IReportEngine {
public:
    void ClearTemplate() override;
    bool LoadTemplateText(const QString& text) override;
    QString GetTemplateText() const override;
    // The stored layout: indented JSON with sorted keys, no byte-order mark, written as UTF-8.
    // It is the only text setting there is, so this makes sure nothing else is in force.
    void ApplyTextSettings() override;
    QString LastError() const override { return lastError; }
    bool DescribeChangesFrom(const QString& olderText, QStringList& changes) override;

    const Template& templ() const { return model; }
    void setTemplate(Template t);

    // Called after every change of the template (load, clear, setTemplate).
    void setChangeListener(std::function<void()> f) { onChange = std::move(f); }

    // Engines handed to controls of this plugin are ours; anything else is refused.
    static ReportEngine* from(IReportEngine* e) { return dynamic_cast<ReportEngine*>(e); }

private:
    void changed() {
        if (onChange)
            onChange();
    }
    Template model;
    format::Style style = format::Style::Indented;
    QString lastError;
    std::function<void()> onChange;
};

} // namespace tessreport
