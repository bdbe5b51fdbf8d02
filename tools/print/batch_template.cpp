#include "batch_template.h"
#include "print_tr.h"

namespace tessmark {

BatchTemplate templateForBatch(TSmartDB& db, const QString& batchItem,
                               const std::optional<QString>& group,
                               std::optional<RefusalKind>* refusal) {
    const BatchItem item = parseBatchItem(batchItem);
    Resolution res = resolveTemplate(db, item, group);
    if (!res.choice) {
        if (refusal)
            *refusal = res.refusal->kind;
        throw ProductionError(res.refusal->text);
    }
    BatchTemplate out{std::move(*res.choice), {}};
    out.content = db.GetContent(out.choice.chosen.id);
    // Removed between the choice and the read: refused like a template that is not there.
    if (out.content.isEmpty()) {
        if (refusal)
            *refusal = RefusalKind::None;
        const QString t = describeTemplate(out.choice.chosen);
        throw ProductionError(
            {PrintTr::tr("template %1 chosen for batch item %2 was removed "
                         "from the template store")
                 .arg(t, item.text()),
             QStringLiteral("为批号 %1 选中的模板%2已从模板库删除").arg(item.text(), t)});
    }
    return out;
}

} // namespace tessmark
