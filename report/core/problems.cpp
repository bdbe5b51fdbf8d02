#include "problems.h"

#include "values.h"

namespace tessreport {

QString Problem::message() const {
    if (object < 0)
        return QStringLiteral("label: %1").arg(reason);
    const QString who =
        objectName.isEmpty() ? QStringLiteral("#%1").arg(object + 1) : quoteForMessage(objectName);
    return QStringLiteral("%1 %2: %3").arg(objectKind, who, reason);
}

void throwProblem(const Problem& p) {
    if (p.fromValues)
        throw ValueError(p);
    throw TemplateError(p);
}

} // namespace tessreport
