#include "batch_item.h"

namespace tessmark {

BatchItem parseBatchItem(const QString& text) {
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        throw ProductionError(
            {QStringLiteral("Batch item \"%1\" has no twist: write it as batch@S, batch@Z or "
                            "batch@无")
                 .arg(text),
             QStringLiteral("批号“%1”缺少捻向：应写作 批号@S、批号@Z 或 批号@无").arg(text)});
    BatchItem item{text.left(at), text.mid(at + 1)};
    if (item.batch.isEmpty())
        throw ProductionError({QStringLiteral("Batch item \"%1\" has no batch number").arg(text),
                               QStringLiteral("批号“%1”缺少批号").arg(text)});
    if (item.twist != QLatin1String("S") && item.twist != QLatin1String("Z") &&
        item.twist != QStringLiteral("无"))
        throw ProductionError(
            {QStringLiteral("Batch item \"%1\": the twist \"%2\" is none of S, Z, 无")
                 .arg(text, item.twist),
             QStringLiteral("批号“%1”：捻向“%2”不是 S、Z、无 之一").arg(text, item.twist)});
    return item;
}

tessreport::Values batchValues(const BatchItem& item) {
    return {{kFullBatchParameter, item.batch}, {kTwistParameter, item.twist}};
}

QStringList fillBatchValues(const tessreport::Template& t, const BatchItem& item,
                            tessreport::Values& values) {
    QStringList filled;
    const tessreport::Values given = batchValues(item);
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        if (t.parameter(it.key()) && !values.contains(it.key())) {
            values.insert(it.key(), it.value());
            filled << it.key();
        }
    }
    filled.sort();
    return filled;
}

} // namespace tessmark
