#include "template_browser.h"

#include "apply_to.h"
#include "message_box.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace tessmark {

namespace {

const QString kBaseGroup = QStringLiteral("成品包装外标签");
const QString kBaseName = QStringLiteral("外单基础模板");
const QString kBaseResource = QStringLiteral(":/app/pack_label.json");

// The list as the store gave it (the template list holds no content).
bool sameList(const TemplateList& a, const TemplateList& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const PrintTemplate& x, const PrintTemplate& y) {
            return x.pt_id == y.pt_id && x.pt_group == y.pt_group && x.pt_name == y.pt_name &&
                   x.pt_type == y.pt_type && x.pt_ext == y.pt_ext && x.apply_to == y.apply_to &&
                   x.is_visible == y.is_visible && x.is_fixed == y.is_fixed;
        });
}

void setLabelColours(QLabel* label, const QColor& background, const QColor& text) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    label->setPalette(p);
}

} // namespace

TemplateBrowser::TemplateBrowser(QWidget* window, const BrowserControls& controls, bool admin)
    : QObject(window)
    , window(window)
    , c(controls)
    , admin(admin) {}

TemplateBrowser::~TemplateBrowser() = default;

void TemplateBrowser::useSettings(const AppSettings& settings) {
    FSmartDB = std::make_unique<TSmartDB>(settings);
}

void TemplateBrowser::setReportObjects(std::unique_ptr<IReportEngine> engine,
                                       IPrintViewer* viewer) {
    clearReportObjects();
    FReport = std::move(engine);
    FViewer = viewer;
}

void TemplateBrowser::clearReportObjects() {
    // The viewer points at the engine: it goes first.
    if (FViewer)
        delete FViewer->widget();
    FViewer = nullptr;
    FReport.reset();
}

qint32 TemplateBrowser::selectedTemplateId() const {
    const QListWidgetItem* item = c.lbxTemplateList->currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

void TemplateBrowser::selectionChanged() {
    // A click on the empty area below the last template (or Ctrl+click on the selected one)
    // clears the selection: the template shown stays, and so does its selection.
    if (c.lbxTemplateList->selectedItems().isEmpty()) {
        if (QListWidgetItem* current = c.lbxTemplateList->currentItem()) {
            QSignalBlocker block(c.lbxTemplateList);
            current->setSelected(true);
            return;
        }
    }
    ShowSelectedTemplate();
}

const PrintTemplate* TemplateBrowser::findCached(qint32 id) const {
    for (const PrintTemplate& t : FTemplateCache)
        if (t.pt_id == id)
            return &t;
    return nullptr;
}

void TemplateBrowser::ReloadTemplates() {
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

void TemplateBrowser::refresh() {
    TemplateList fresh;
    FSmartDB->LoadTemplateList(fresh);
    if (fresh.empty()) {
        ReloadTemplates(); // seeds the base template
        return;
    }
    if (sameList(fresh, FTemplateCache))
        return;
    // The group on screen stays when the template shown is gone.
    preferredGroup = currentGroup();
    FTemplateCache = std::move(fresh);
    FillGroups();
}

QString TemplateBrowser::currentGroup() const {
    return c.cbxTemplateGroup->currentText();
}

Resolution TemplateBrowser::resolveBatch(const BatchItem& item) {
    return resolveTemplate(*FSmartDB, item, std::nullopt);
}

std::optional<ShownTemplate> TemplateBrowser::shownTemplate() const {
    if (FShown.id == 0 || FShown.id != FReportTag)
        return std::nullopt;
    return FShown;
}

void TemplateBrowser::ReloadAndSelect(qint32 id) {
    FReportTag = id;
    ReloadTemplates();
}

void TemplateBrowser::SeedBaseTemplate() {
    QFile resource(kBaseResource);
    if (!resource.open(QIODevice::ReadOnly))
        throw std::runtime_error("the base template is missing from the program's resources");
    // The empty apply-to text, not a null string (which would be stored as NULL).
    FSmartDB->AddTemplate(kBaseGroup, kBaseName, resource.readAll(), QStringLiteral(""), false,
                          true);
}

void TemplateBrowser::FillGroups() {
    int wanted = -1;
    {
        QSignalBlocker block(c.cbxTemplateGroup);
        c.cbxTemplateGroup->setUpdatesEnabled(false);
        c.cbxTemplateGroup->clear();
        QStringList groups;
        for (const PrintTemplate& t : FTemplateCache) {
            if (!groups.contains(t.pt_group, Qt::CaseInsensitive)) {
                groups << t.pt_group;
                c.cbxTemplateGroup->addItem(t.pt_group);
            }
            if (t.pt_id == FReportTag)
                for (int i = 0; i < groups.size(); ++i)
                    if (groups.at(i).compare(t.pt_group, Qt::CaseInsensitive) == 0)
                        wanted = i;
        }
        if (wanted < 0 && !preferredGroup.isEmpty())
            wanted = groups.indexOf(preferredGroup, 0);
        if (wanted < 0 && !preferredGroup.isEmpty())
            for (int i = 0; i < groups.size() && wanted < 0; ++i)
                if (groups.at(i).compare(preferredGroup, Qt::CaseInsensitive) == 0)
                    wanted = i;
        if (c.cbxTemplateGroup->count() > 0)
            c.cbxTemplateGroup->setCurrentIndex(wanted >= 0 ? wanted : 0);
        c.cbxTemplateGroup->setUpdatesEnabled(true);
    }
    FillTemplateList();
}

void TemplateBrowser::FillTemplateList() {
    const QString group = c.cbxTemplateGroup->currentText();
    {
        QSignalBlocker block(c.lbxTemplateList);
        c.lbxTemplateList->setUpdatesEnabled(false);
        c.lbxTemplateList->clear();
        int wanted = -1;
        for (const PrintTemplate& t : FTemplateCache) {
            // The combo shows groups differing only in letter case as one, so the list holds
            // all of them: a template stored as "纱线a" beside "纱线A" must not vanish.
            if (t.pt_group.compare(group, Qt::CaseInsensitive) != 0)
                continue;
            auto* item = new QListWidgetItem(t.pt_name, c.lbxTemplateList);
            item->setData(Qt::UserRole, t.pt_id);
            if (t.pt_id == FReportTag)
                wanted = c.lbxTemplateList->count() - 1;
        }
        if (c.lbxTemplateList->count() > 0)
            c.lbxTemplateList->setCurrentRow(wanted >= 0 ? wanted : 0);
        c.lbxTemplateList->setUpdatesEnabled(true);
    }
    ShowSelectedTemplate();
}

void TemplateBrowser::ShowSelectedTemplate() {
    // Without the report component (its creation failed) there is nothing to preview with.
    if (!FViewer || !FReport) {
        c.sbtEditPT->setEnabled(false);
        c.sbtDelPT->setEnabled(false);
        return;
    }
    FViewer->StopPreview();
    FReport->ClearTemplate();
    FReportTag = 0;
    FShown = {};
    ShowVisibility(false, false);
    c.lbxApplyTo->clear();
    c.sbtEditPT->setEnabled(false);

    const QListWidgetItem* item = c.lbxTemplateList->currentItem();
    if (!item || !item->isSelected()) {
        c.lbPTName->setText(QStringLiteral("<无模板>"));
    } else {
        const qint32 id = item->data(Qt::UserRole).toInt();
        const QString layout = FSmartDB->GetContentString(id);
        if (!FReport->LoadTemplateText(layout)) {
            c.lbPTName->setText(QStringLiteral("<%1> 加载失败").arg(item->text()));
        } else {
            FReportTag = id;
            const PrintTemplate* shown = findCached(id);
            FShown = {id, shown ? shown->pt_name : item->text(), layout.toUtf8()};
            c.lbPTName->setText(item->text());
            FViewer->ShowPreview();
            const PrintTemplate* record = findCached(id);
            c.sbtEditPT->setEnabled(admin || (record && !record->is_fixed));
            if (record) {
                c.lbxApplyTo->addItems(parseApplyTo(record->apply_to));
                ShowVisibility(true, record->is_visible);
            }
        }
    }
    c.sbtDelPT->setEnabled(c.sbtEditPT->isEnabled());
}

void TemplateBrowser::ShowVisibility(bool shown, bool visible) {
    c.tmFlash->stop();
    if (!shown) {
        c.lbPTVisibility->setText(QString());
        const QWidget* parent = c.lbPTVisibility->parentWidget();
        setLabelColours(c.lbPTVisibility, parent->palette().color(QPalette::Window),
                        parent->palette().color(QPalette::WindowText));
        return;
    }
    if (visible) {
        c.lbPTVisibility->setText(QStringLiteral("生产可见"));
        setLabelColours(c.lbPTVisibility, QColor(0, 255, 0), Qt::black);
    } else {
        c.lbPTVisibility->setText(QStringLiteral("生产 *不* 可见"));
        setLabelColours(c.lbPTVisibility, QColor(255, 0, 0), QColor(255, 255, 0));
        c.tmFlash->start();
    }
}

void TemplateBrowser::flashVisibility() {
    const QPalette p = c.lbPTVisibility->palette();
    setLabelColours(c.lbPTVisibility, p.color(QPalette::WindowText), p.color(QPalette::Window));
}

void TemplateBrowser::deleteSelected() {
    const QListWidgetItem* item = c.lbxTemplateList->currentItem();
    if (!item || !item->isSelected())
        return;
    const int k = c.lbxTemplateList->row(item);
    const qint32 id = item->data(Qt::UserRole).toInt();
    // The row as it is now: another instance may have renamed it since the list was read.
    const std::optional<PrintTemplate> record = FSmartDB->GetTemplate(id);
    if (!record) {
        message_box::show(window, QStringLiteral("模板已被其他人删除"));
        refresh();
        return;
    }
    if (!message_box::askYesNo(
            window,
            QStringLiteral("确定要删除模板 %1/%2 吗？").arg(record->pt_group, record->pt_name)))
        return;
    FSmartDB->DeleteTemplate(id);
    qint32 next = 0;
    if (k < c.lbxTemplateList->count() - 1)
        next = c.lbxTemplateList->item(k + 1)->data(Qt::UserRole).toInt();
    else if (k > 0)
        next = c.lbxTemplateList->item(k - 1)->data(Qt::UserRole).toInt();
    ReloadAndSelect(next);
}

} // namespace tessmark
