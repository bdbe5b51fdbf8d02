// The template browser of the main window: groups, list, preview and the four commands.
#include "apply_to.h"
#include "command_line.h"
#include "main_window.h"
#include "message_box.h"
#include "pack_label_designer.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kBaseGroup = QStringLiteral("成品包装外标签");
const QString kBaseName = QStringLiteral("外单基础模板");
const QString kBaseResource = QStringLiteral(":/app/pack_label.json");

void setLabelColours(QLabel* label, const QColor& background, const QColor& text) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
}

} // namespace

const PrintTemplate* TfmMain::findCached(qint32 id) const {
    for (const PrintTemplate& t : FTemplateCache)
        if (t.pt_id == id)
            return &t;
    return nullptr;
}

void TfmMain::ReloadTemplates() {
    // A failed reload keeps the cache that the list on screen was filled from.
    TemplateList fresh;
    FSmartDB->LoadTemplateList(fresh);
    if (fresh.empty()) {
        SeedBaseTemplate();
        FSmartDB->LoadTemplateList(fresh);
    }
    FTemplateCache = std::move(fresh);
    FillGroups();
}

void TfmMain::ReloadAndSelect(qint32 id) {
    FReportTag = id;
    ReloadTemplates();
}

void TfmMain::SeedBaseTemplate() {
    QFile resource(kBaseResource);
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("the base template is missing from the program's resources");
    // The empty apply-to text, not a null string (which would be stored as NULL).
    FSmartDB->AddTemplate(kBaseGroup, kBaseName, resource.readAll(), QStringLiteral(""), false,
                          true);
}

void TfmMain::FillGroups() {
    int wanted = -1;
    {
        QSignalBlocker block(cbxTemplateGroup);
        cbxTemplateGroup->setUpdatesEnabled(false);
        cbxTemplateGroup->clear();
        QStringList groups;
        for (const PrintTemplate& t : FTemplateCache) {
            if (!groups.contains(t.pt_group, Qt::CaseInsensitive)) {
                groups << t.pt_group;
                cbxTemplateGroup->addItem(t.pt_group);
            }
            if (t.pt_id == FReportTag)
                for (int i = 0; i < groups.size(); ++i)
                    if (groups.at(i).compare(t.pt_group, Qt::CaseInsensitive) == 0)
                        wanted = i;
        }
        if (cbxTemplateGroup->count() > 0)
            cbxTemplateGroup->setCurrentIndex(wanted >= 0 ? wanted : 0);
        cbxTemplateGroup->setUpdatesEnabled(true);
    }
    FillTemplateList();
}

void TfmMain::FillTemplateList() {
    const QString group = cbxTemplateGroup->currentText();
    {
        QSignalBlocker block(lbxTemplateList);
        lbxTemplateList->setUpdatesEnabled(false);
        lbxTemplateList->clear();
        int wanted = -1;
        for (const PrintTemplate& t : FTemplateCache) {
            if (t.pt_group != group)
                continue;
            auto* item = new QListWidgetItem(t.pt_name, lbxTemplateList);
            item->setData(Qt::UserRole, t.pt_id);
            if (t.pt_id == FReportTag)
                wanted = lbxTemplateList->count() - 1;
        }
        if (lbxTemplateList->count() > 0)
            lbxTemplateList->setCurrentRow(wanted >= 0 ? wanted : 0);
        lbxTemplateList->setUpdatesEnabled(true);
    }
    ShowSelectedTemplate();
}

void TfmMain::ShowSelectedTemplate() {
    // Without the report component (its creation failed) there is nothing to preview with.
    if (!FViewer || !FReport) {
        sbtEditPT->setEnabled(false);
        sbtDelPT->setEnabled(false);
        return;
    }
    FViewer->StopPreview();
    FReport->ClearTemplate();
    FReportTag = 0;
    ShowVisibility(false, false);
    lbxApplyTo->clear();
    sbtEditPT->setEnabled(false);

    const QListWidgetItem* item = lbxTemplateList->currentItem();
    if (!item || !item->isSelected()) {
        lbPTName->setText(QStringLiteral("<无模板>"));
    } else {
        const qint32 id = item->data(Qt::UserRole).toInt();
        const QString layout = FSmartDB->GetContentString(id);
        if (!FReport->LoadTemplateText(layout)) {
            lbPTName->setText(QStringLiteral("<%1> 加载失败").arg(item->text()));
        } else {
            FReportTag = id;
            lbPTName->setText(item->text());
            FViewer->ShowPreview();
            const PrintTemplate* record = findCached(id);
            sbtEditPT->setEnabled(hasOption(args_, QStringLiteral("admin")) ||
                                  (record && !record->is_fixed));
            if (record) {
                lbxApplyTo->addItems(parseApplyTo(record->apply_to));
                ShowVisibility(true, record->is_visible);
            }
        }
    }
    sbtDelPT->setEnabled(sbtEditPT->isEnabled());
}

void TfmMain::ShowVisibility(bool shown, bool visible) {
    tmFlash->stop();
    if (!shown) {
        lbPTVisibility->setText(QString());
        const QWidget* parent = lbPTVisibility->parentWidget();
        setLabelColours(lbPTVisibility, parent->palette().color(QPalette::Window),
                        parent->palette().color(QPalette::WindowText));
        return;
    }
    if (visible) {
        lbPTVisibility->setText(QStringLiteral("生产可见"));
        setLabelColours(lbPTVisibility, QColor(0, 255, 0), Qt::black);
    } else {
        lbPTVisibility->setText(QStringLiteral("生产 *不* 可见"));
        setLabelColours(lbPTVisibility, QColor(255, 0, 0), QColor(255, 255, 0));
        tmFlash->start();
    }
}

void TfmMain::tmFlashTimer() {
    const QPalette p = lbPTVisibility->palette();
    setLabelColours(lbPTVisibility, p.color(QPalette::WindowText), p.color(QPalette::Window));
}

void TfmMain::cbxTemplateGroupSelect() {
    FillTemplateList();
}

void TfmMain::lbxTemplateListSelectionChange(bool user) {
    if (!user)
        return;
    // A click on the empty area below the last template (or Ctrl+click on the selected one)
    // clears the selection: the template shown stays, and so does its selection.
    if (lbxTemplateList->selectedItems().isEmpty()) {
        if (QListWidgetItem* current = lbxTemplateList->currentItem()) {
            QSignalBlocker block(lbxTemplateList);
            current->setSelected(true);
            return;
        }
    }
    ShowSelectedTemplate();
}

void TfmMain::sbtNewPTClick() {
    TfmPackLabelDesigner designer(this);
    const qint32 id = designer.NewTemplate(0);
    if (id > 0)
        ReloadAndSelect(id);
}

void TfmMain::sbtEditPTClick() {
    const qint32 id = FReportTag;
    if (id == 0)
        return;
    TfmPackLabelDesigner designer(this);
    if (designer.EditTemplate(id))
        ReloadAndSelect(designer.StoredTemplateId()); // the template, or the copy it became
}

void TfmMain::sbtCopyPTClick() {
    if (FReportTag == 0)
        return;
    TfmPackLabelDesigner designer(this);
    const qint32 id = designer.NewTemplate(FReportTag);
    if (id > 0)
        ReloadAndSelect(id);
}

void TfmMain::sbtDelPTClick() {
    const QListWidgetItem* item = lbxTemplateList->currentItem();
    if (!item || !item->isSelected())
        return;
    const int k = lbxTemplateList->row(item);
    const qint32 id = item->data(Qt::UserRole).toInt();
    const PrintTemplate* record = findCached(id);
    if (!record)
        return;
    if (!message_box::askYesNo(
            this,
            QStringLiteral("确定要删除模板 %1/%2 吗？").arg(record->pt_group, record->pt_name)))
        return;
    FSmartDB->DeleteTemplate(id);
    qint32 next = 0;
    if (k < lbxTemplateList->count() - 1)
        next = lbxTemplateList->item(k + 1)->data(Qt::UserRole).toInt();
    else if (k > 0)
        next = lbxTemplateList->item(k - 1)->data(Qt::UserRole).toInt();
    ReloadAndSelect(next);
}
