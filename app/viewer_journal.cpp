#include "viewer_journal.h"

#include "db_error.h"
#include "smart_db.h"

namespace tessmark {

ViewerJournal::ViewerJournal(std::function<std::optional<ShownTemplate>()> shown)
    : shown_(std::move(shown)) {}

ViewerJournal::~ViewerJournal() = default;

bool ViewerJournal::BeginPrint(const QString& profile, const QString& address, bool raw,
                               QHash<QString, QString>& values, qint64& job, QString& reason) {
    job = 0;
    if (!raw)
        return true;
    const std::optional<ShownTemplate> shown = shown_();
    if (!shown) {
        reason = QStringLiteral("没有显示已保存的模板，无法记入打印记录，未打印");
        return false;
    }
    try {
        if (!db_)
            db_ = std::make_unique<TSmartDB>();
        PrintJob begun = beginViewerJob(*db_, *shown, profile, address, values);
        job = begun.id();
        open_.insert_or_assign(job, std::move(begun));
        return true;
    } catch (const ProductionError& e) {
        reason = QStringLiteral("未打印：%1").arg(e.text().chinese);
    } catch (const DbError& e) {
        reason = QStringLiteral("打印记录无法写入数据库，未打印。请检查数据库连接后重试。\n%1")
                     .arg(e.message());
    }
    return false;
}

void ViewerJournal::EndPrint(qint64 job, bool sent, const QString& reason) {
    const auto it = open_.find(job);
    if (it == open_.end())
        return;
    PrintJob begun = std::move(it->second);
    open_.erase(it);
    try {
        // Not sent: its bytes may have left all the same, so the label keeps no outcome and is
        // never printed again on a guess (a reprint does it after the carton is checked).
        begun.sent(sent ? 1 : 0, -1, reason);
    } catch (const DbError&) {
        // The label stays without an outcome: the safe side, as for a run that ended early.
    }
}

} // namespace tessmark
