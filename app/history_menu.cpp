// The template list's context menu: the history of the selected template and the deleted
// templates. A menu, not a fifth button: the bar under the list holds four buttons of 75 pixels
// across the list's 307, and both commands belong to the list's templates.
#include "command_line.h"
#include "history_window.h"
#include "main_window.h"
#include "message_box.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

void TfmMain::buildHistoryMenu() {
    pmTemplates = new QMenu(this);
    pmTemplates->setObjectName(QStringLiteral("pmTemplates"));
    pmTemplates->setFont(font()); // a popup does not take its font from the window
    miHistory = pmTemplates->addAction(QStringLiteral("历史版本…"));
    miHistory->setObjectName(QStringLiteral("miHistory"));
    miDeletedTemplates = pmTemplates->addAction(QStringLiteral("已删除的模板…"));
    miDeletedTemplates->setObjectName(QStringLiteral("miDeletedTemplates"));
    lbxTemplateList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbxTemplateList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The right button has selected (and shown) the template under it already.
        miHistory->setEnabled(selectedTemplateId() != 0);
        pmTemplates->popup(lbxTemplateList->viewport()->mapToGlobal(at));
    });
}

qint32 TfmMain::selectedTemplateId() const {
    const QListWidgetItem* item = lbxTemplateList->currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

void TfmMain::ShowTemplateHistory(bool deleted, qint32 id) {
    using Mode = TfmTemplateHistory::Mode;
    TfmTemplateHistory window(deleted ? Mode::Deleted : Mode::Versions,
                              hasOption(args_, QStringLiteral("admin")), this);
    try {
        window.ShowHistory(id);
    } catch (const HistoryUnavailable& e) {
        message_box::show(this, e.message());
        return;
    }
    if (window.storeChanged())
        ReloadAndSelect(window.templateToShow());
}

void TfmMain::miHistoryClick() {
    // Also for a template whose layout does not load: the history is how it gets mended.
    if (const qint32 id = selectedTemplateId())
        ShowTemplateHistory(false, id);
}

void TfmMain::miDeletedTemplatesClick() {
    ShowTemplateHistory(true, 0);
}
