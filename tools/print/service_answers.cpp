#include "service_answers.h"
#include "journal_run.h"
#include "print_tr.h"

#include <QJsonDocument>

namespace tessmark {

using namespace tessreport;
using namespace tessreport::printers;

HttpAnswer json(const QJsonObject& o, int status) {
    return {status, QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

HttpAnswer error(const Answer& a) {
    return json(QJsonObject{{"error", a.message}, {"code", QLatin1String(a.code)}}, a.status);
}

HttpAnswer printerTrouble(const SendResult& sent, const PrintJob& job) {
    const int labels = int(job.labels().size());
    const char* code = sent.unreachable       ? "printer_unreachable"
                       : sent.notReady        ? "printer_not_ready"
                       : sent.failedFrom >= 0 ? "printer_stopped"
                       : sent.confirmed >= 0  ? "printer_unconfirmed"
                                              : "printer_failed";
    const SendOutcome o = splitOutcome(sent, labels);
    QJsonObject a{{"error", QStringLiteral("%1 (%2)").arg(
                                sent.error, journalOutcomeText(sent, job.id(), labels))},
                  {"code", QLatin1String(code)},
                  {"job", job.id()},
                  {"confirmed", int(o.confirmed.size())}};
    if (!o.failed.empty())
        a.insert("failed", labelRanges(o.failed));
    if (sent.confirmed >= 0 && !o.sent.empty())
        a.insert("unconfirmed", labelRanges(o.sent));
    return json(a, Status::BadGateway);
}

Answer noToken() {
    return {Status::Unauthorized,
            PrintTr::tr("this service takes requests only with its token "
                        "(Authorization: Bearer ...)"),
            "unauthorized"};
}

const char* codeOf(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::Value:
        return "bad_value";
    case ProblemKind::BarcodeData:
        return "barcode_data";
    case ProblemKind::BarcodeModules:
        return "barcode_modules";
    case ProblemKind::BarcodeFit:
        return "barcode_fit";
    case ProblemKind::Image:
        return "bad_image";
    case ProblemKind::TextFit:
        return "text_overflow";
    case ProblemKind::TooLong:
        return "too_long";
    case ProblemKind::LabelSize:
        return "label_size";
    case ProblemKind::OutsideLabel:
        return "outside_label";
    case ProblemKind::Field:
        return "bad_field";
    case ProblemKind::Empty:
        return "empty_template";
    case ProblemKind::Character:
        return "missing_glyph";
    case ProblemKind::Colour:
        return "colour";
    }
    return "unprintable";
}

const char* codeOf(const LabelError& e) {
    return e.problem.reason.isEmpty() ? "unprintable" : codeOf(e.problem.kind);
}

} // namespace tessmark
