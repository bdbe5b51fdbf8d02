/*
 * Records one viewer-printed label on the print journal before it is sent. The stored text is
 * parsed so its counter-bound parameters are known, and the header ties the record to the
 * template, its MD5, the profile and the address. PrintJob::begin takes the numbers through a
 * hook, and the caller's values are then replaced with the numbered ones.
 */
#include "viewer_job.h"

#include "core/template_format.h"
#include "numbering.h"

namespace tessmark {

PrintJob beginViewerJob(TMySQL56ConnEx& db, const ShownTemplate& shown, const QString& profile,
                        const QString& address, tessreport::Values& values) {
    tessreport::Template tmpl;
    QString why;
    // A template that does not read throws before any journal record exists.
    if (!tessreport::format::readUtf8(shown.text, tmpl, &why))
        throw ProductionError(
            {QStringLiteral("template \"%1\" does not read: %2").arg(shown.name, why),
             QStringLiteral("模板“%1”无法读取：%2").arg(shown.name, why)});
    JobRecord header;
    header.source = JobSource::Viewer;
    header.templateId = shown.id;
    header.templateName = shown.name;
    header.templateMd5 = templateMd5(shown.text);
    header.profile = profile;
    header.address = address;
    const NumbersHook numbers = [&tmpl](TMySQL56ConnEx& c, qint64 labels) {
        return allocateJobNumbers(c, tmpl, std::nullopt, labels);
    };
    PrintJob job = PrintJob::begin(db, std::move(header), {{values, 1, std::nullopt}}, numbers);
    values = job.labels().front().values;
    return job;
}

} // namespace tessmark
