/*
 * Picks the one template production prints for a batch item, or builds a two-language refusal
 * naming the candidates when there is not exactly one. resolveTemplate sorts each visible template
 * in scope into an explicit group (its apply-to list holds the item) or an any-batch group (its
 * list is empty). It tries the explicit group first and the any-batch group only when no template
 * lists the item. refuse and groupNote write the refusal texts, and describeTemplate names
 * templates in both reasons and refusals. The database overload only loads the list and hands it
 * to the list overload.
 */
#include "template_resolver.h"

#include "apply_to.h"

#include <algorithm>

namespace tessmark {

namespace {

// Candidates are joined in the order given, which resolveTemplate has already sorted by id;
// English uses ", " and Chinese uses "、".
QString listOf(const std::vector<TemplateRef>& refs, const QString& separator) {
    QStringList parts;
    for (const TemplateRef& r : refs)
        parts << describeTemplate(r);
    return parts.join(separator);
}

// " in group "G"" / "（分组“G”）", or nothing without a group.
TwoLanguages groupNote(const std::optional<QString>& group) {
    if (!group)
        return {};
    return {QStringLiteral(" in group \"%1\"").arg(*group),
            QStringLiteral("（分组“%1”）").arg(*group)};
}

// Returns no choice and a refusal holding the candidates, so exactly one of the two is set; the
// wording follows kind, with the group note placed where each language reads it.
Resolution refuse(RefusalKind kind, std::vector<TemplateRef> candidates, const BatchItem& item,
                  const std::optional<QString>& group) {
    const QString b = item.text();
    const TwoLanguages in = groupNote(group);
    TwoLanguages text;
    switch (kind) {
    case RefusalKind::None:
        text = {QStringLiteral("No production-visible template%1 applies to batch item %2")
                    .arg(in.english, b),
                QStringLiteral("没有适用于批号 %1 的生产可见模板%2").arg(b, in.chinese)};
        break;
    case RefusalKind::TwoExplicit:
        text = {QStringLiteral("Batch item %1 is in the apply-to list of more than one "
                               "production-visible template%2: %3; keep it in one of them")
                    .arg(b, in.english, listOf(candidates, QStringLiteral(", "))),
                QStringLiteral(
                    "批号 %1 同时在多个生产可见模板%2的应用列表中：%3；请只在其中一个模板中保留它")
                    .arg(b, in.chinese, listOf(candidates, QStringLiteral("、")))};
        break;
    case RefusalKind::TwoAnyBatch:
        text = {QStringLiteral("No production-visible template%1 lists batch item %2 and more "
                               "than one applies to any batch: %3; add the batch item to the "
                               "apply-to list of the one to use")
                    .arg(in.english, b, listOf(candidates, QStringLiteral(", "))),
                QStringLiteral("没有生产可见模板%1列出批号 %2，而适用于任意批号的模板有多个：%3；"
                               "请把该批号加入要使用的模板的应用列表")
                    .arg(in.chinese, b, listOf(candidates, QStringLiteral("、")))};
        break;
    }
    return {std::nullopt, ResolveRefusal{kind, std::move(candidates), text}};
}

} // namespace

QString describeTemplate(const TemplateRef& t) {
    return QStringLiteral("\"%1/%2\" (id %3)").arg(t.group, t.name).arg(t.id);
}

Resolution resolveTemplate(const TemplateList& templates, const BatchItem& item,
                           const std::optional<QString>& group) {
    std::vector<TemplateRef> explicitOnes;
    std::vector<TemplateRef> anyBatch;
    const QString wanted = item.text();
    for (const PrintTemplate& t : templates) {
        // The group comparison is exact, so an empty group string matches only templates whose
        // pt_group is empty.
        if (!t.is_visible || (group && t.pt_group != *group))
            continue;
        const ApplyToList items = parseApplyTo(t.apply_to);
        const TemplateRef ref{t.pt_id, t.pt_group, t.pt_name};
        // A template whose non-empty list leaves out this batch item goes into neither vector and
        // can never be chosen.
        if (items.isEmpty())
            anyBatch.push_back(ref);
        else if (items.contains(wanted))
            explicitOnes.push_back(ref);
    }
    // Sorting by id keeps refusal lists and the chosen front entry independent of the order the
    // templates arrived in.
    const auto byId = [](const TemplateRef& a, const TemplateRef& b) { return a.id < b.id; };
    std::sort(explicitOnes.begin(), explicitOnes.end(), byId);
    std::sort(anyBatch.begin(), anyBatch.end(), byId);

    const QString b = item.text();
    // An explicit listing wins whatever any-batch templates exist: one explicit and three
    // any-batch templates still yield an Explicit choice.
    if (explicitOnes.size() == 1) {
        const TemplateRef& t = explicitOnes.front();
        return {TemplateChoice{
                    t,
                    ResolveRule::Explicit,
                    {QStringLiteral("template %1 lists batch item %2 in its apply-to "
                                    "list")
                         .arg(describeTemplate(t), b),
                     QStringLiteral("模板%1的应用列表中有批号 %2").arg(describeTemplate(t), b)},
                    item},
                std::nullopt};
    }
    // Two or more explicit listings refuse outright, without falling back to the any-batch
    // templates.
    if (explicitOnes.size() > 1)
        return refuse(RefusalKind::TwoExplicit, std::move(explicitOnes), item, group);
    if (anyBatch.size() == 1) {
        const TemplateRef& t = anyBatch.front();
        return {TemplateChoice{t,
                               ResolveRule::AnyBatch,
                               {QStringLiteral("no template lists batch item %1; template %2 "
                                               "applies to any batch")
                                    .arg(b, describeTemplate(t)),
                                QStringLiteral("没有模板列出批号 %1；模板%2适用于任意批号")
                                    .arg(b, describeTemplate(t))},
                               item},
                std::nullopt};
    }
    if (anyBatch.size() > 1)
        return refuse(RefusalKind::TwoAnyBatch, std::move(anyBatch), item, group);
    // Reached only when both vectors are empty, so the refusal carries no candidates.
    return refuse(RefusalKind::None, {}, item, group);
}

Resolution resolveTemplate(TSmartDB& db, const BatchItem& item,
                           const std::optional<QString>& group) {
    TemplateList visible;
    db.LoadVisibleTemplateList(visible);
    return resolveTemplate(visible, item, group);
}

} // namespace tessmark
