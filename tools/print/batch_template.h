// --batch and "batch": the template production prints for a batch item, read from the template
// store in one go with the choice, so the template printed is the one chosen.
#pragma once

#include "smart_db.h"
#include "template_resolver.h"

#include <QByteArray>
#include <optional>

namespace tessmark {

struct BatchTemplate {
    TemplateChoice choice;
    QByteArray content; // the chosen template's stored text
};

// Throws ProductionError for a malformed batch item, and for a refusal (none, several) with
// its kind in `refusal` when given; DbError when the store cannot answer.
BatchTemplate templateForBatch(TSmartDB& db, const QString& batchItem,
                               const std::optional<QString>& group,
                               std::optional<RefusalKind>* refusal = nullptr);

} // namespace tessmark
