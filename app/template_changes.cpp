#include "template_changes.h"

#include "apply_to.h"

namespace tessmark {

namespace {

QString yesNo(bool b) {
    return b ? QStringLiteral("是") : QStringLiteral("否");
}

// A few items by name, the rest counted.
QString someItems(const QStringList& items) {
    constexpr qsizetype kShown = 5;
    QString text = items.mid(0, kShown).join(QStringLiteral("、"));
    if (items.size() > kShown)
        text += QStringLiteral(" 等 %1 项").arg(items.size());
    return text;
}

QStringList missingFrom(const QStringList& items, const QStringList& other) {
    QStringList out;
    for (const QString& item : items)
        if (!other.contains(item))
            out << item;
    return out;
}

void describeApplyTo(const QString& beforeText, const QString& afterText, QStringList& out) {
    const ApplyToList before = parseApplyTo(beforeText);
    const ApplyToList after = parseApplyTo(afterText);
    if (before == after)
        return;
    // An empty list means any batch: going to or from it is not a list of additions.
    if (before.isEmpty()) {
        out << QStringLiteral("应用批号：任意批号 → 只限 %1 项：%2")
                   .arg(after.size())
                   .arg(someItems(after));
        return;
    }
    if (after.isEmpty()) {
        out << QStringLiteral("应用批号：%1 项 → 任意批号").arg(before.size());
        return;
    }
    const QStringList added = missingFrom(after, before);
    const QStringList removed = missingFrom(before, after);
    if (!added.isEmpty())
        out << QStringLiteral("应用批号新增 %1 项：%2").arg(added.size()).arg(someItems(added));
    if (!removed.isEmpty())
        out << QStringLiteral("应用批号移除 %1 项：%2").arg(removed.size()).arg(someItems(removed));
    if (added.isEmpty() && removed.isEmpty())
        out << QStringLiteral("应用批号的顺序已改变");
}

void describeLayout(IReportEngine& scratch, const QByteArray& before, const QByteArray& after,
                    QStringList& out) {
    if (before == after)
        return;
    // Bytes that are not UTF-8 would turn into U+FFFD and compare as another template.
    const auto unreadable = [&](const QString& which, const QByteArray& bytes) {
        out << QStringLiteral("模板内容已修改（%1的内容无法读取：%2）")
                   .arg(which, bytes.isValidUtf8() ? scratch.LastError()
                                                   : QStringLiteral("不是 UTF-8 文本"));
    };
    if (!after.isValidUtf8() || !scratch.LoadTemplateText(QString::fromUtf8(after))) {
        unreadable(QStringLiteral("这个版本"), after);
        return;
    }
    QStringList changes;
    if (!before.isValidUtf8() || !scratch.DescribeChangesFrom(QString::fromUtf8(before), changes)) {
        unreadable(QStringLiteral("上一版本"), before);
        return;
    }
    if (changes.isEmpty())
        out << QStringLiteral("模板文本的写法不同，标签本身没有变化");
    out << changes;
}

} // namespace

QStringList describeTemplateChanges(IReportEngine& scratch, const PrintTemplate& before,
                                    const PrintTemplate& after) {
    QStringList out;
    if (before.pt_group != after.pt_group)
        out << QStringLiteral("分组：“%1” → “%2”").arg(before.pt_group, after.pt_group);
    if (before.pt_name != after.pt_name)
        out << QStringLiteral("名称：“%1” → “%2”").arg(before.pt_name, after.pt_name);
    if (before.is_visible != after.is_visible)
        out << QStringLiteral("生产可见：%1 → %2")
                   .arg(yesNo(before.is_visible), yesNo(after.is_visible));
    if (before.is_fixed != after.is_fixed)
        out << QStringLiteral("固定模板：%1 → %2")
                   .arg(yesNo(before.is_fixed), yesNo(after.is_fixed));
    describeApplyTo(before.apply_to, after.apply_to, out);
    describeLayout(scratch, before.pt_content, after.pt_content, out);
    return out;
}

} // namespace tessmark
