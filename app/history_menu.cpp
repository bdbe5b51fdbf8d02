// The template list's context menu: the history of the selected template, the deleted templates
// and the selected template's print journal. A menu, not a fifth button: the bar under the list
// holds four buttons of 75 pixels across the list's 307, and the commands belong to the list's
// templates.
#include "command_line.h"
#include "history_window.h"
#include "main_window.h"
#include "message_box.h"
#include "print_journal_window.h"
#include "template_browser.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>

namespace tessmark {

void TfmMain::buildHistoryMenu() {
    templateMenu = new QMenu(this);
    templateMenu->setObjectName(QStringLiteral("templateMenu"));
    templateMenu->setFont(font()); // a popup does not take its font from the window
    historyAction = templateMenu->addAction(QStringLiteral("历史版本…"));
    historyAction->setObjectName(QStringLiteral("historyAction"));
    deletedTemplatesAction = templateMenu->addAction(QStringLiteral("已删除的模板…"));
    deletedTemplatesAction->setObjectName(QStringLiteral("deletedTemplatesAction"));
    templateJournalAction = templateMenu->addAction(QStringLiteral("打印记录…"));
    templateJournalAction->setObjectName(QStringLiteral("templateJournalAction"));
    lbxTemplateList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbxTemplateList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The right button has selected (and shown) the template under it already.
        historyAction->setEnabled(browser->selectedTemplateId() != 0);
        templateJournalAction->setEnabled(browser->selectedTemplateId() != 0);
        templateMenu->popup(lbxTemplateList->viewport()->mapToGlobal(at));
    });
}

void TfmMain::showTemplateHistory(bool deleted, qint32 id) {
    using Mode = HistoryWindow::Mode;
    HistoryWindow window(deleted ? Mode::Deleted : Mode::Versions,
                         hasOption(args_, QStringLiteral("admin")), this);
    try {
        window.showHistory(id);
    } catch (const HistoryUnavailable& e) {
        message_box::show(this, e.message());
        return;
    }
    if (window.storeChanged())
        browser->ReloadAndSelect(window.templateToShow());
}

void TfmMain::showHistory() {
    // Also for a template whose layout does not load: the history is how it gets mended.
    if (const qint32 id = browser->selectedTemplateId())
        showTemplateHistory(false, id);
}

void TfmMain::showDeletedTemplates() {
    showTemplateHistory(true, 0);
}

void TfmMain::showPrintJournal(qint32 templateId) {
    // tessmark-print, which reprints, is installed beside the program.
    PrintJournalWindow window(templateId, QCoreApplication::applicationDirPath(), this);
    window.exec();
}

} // namespace tessmark
