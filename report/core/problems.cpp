#include "problems.h"

#include "translate.h"
#include "values.h"

namespace tessreport {

QString Problem::message() const {
    if (object < 0)
        return Tr::tr("label: %1").arg(reason);
    const QString who =
        objectName.isEmpty() ? QStringLiteral("#%1").arg(object + 1) : quoteForMessage(objectName);
    // The kinds as the JSON format names them.
    static const char* const kinds[] = {
        QT_TRANSLATE_NOOP("tessreport", "text"),    QT_TRANSLATE_NOOP("tessreport", "barcode"),
        QT_TRANSLATE_NOOP("tessreport", "line"),    QT_TRANSLATE_NOOP("tessreport", "rectangle"),
        QT_TRANSLATE_NOOP("tessreport", "ellipse"), QT_TRANSLATE_NOOP("tessreport", "image")};
    QString kind = objectKind;
    for (const char* k : kinds)
        if (objectKind == QLatin1String(k))
            kind = Tr::tr(k);
    return Tr::tr("%1 %2: %3").arg(kind, who, reason);
}

void throwProblem(const Problem& p) {
    if (p.fromValues)
        throw ValueError(p);
    throw TemplateError(p);
}

} // namespace tessreport
