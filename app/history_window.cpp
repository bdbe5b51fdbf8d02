#include "history_window.h"

#include "apply_to.h"
#include "checked_save.h"
#include "error_report.h"
#include "message_box.h"
#include "report_source.h"
#include "template_changes.h"
#include "viewer_journal.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessmark {

namespace {

QString yesNo(bool b) {
    return b ? QStringLiteral("是") : QStringLiteral("否");
}

QString timeText(const TemplateVersion& v) {
    return v.pth_time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString actionText(HistoryAction a) {
    switch (a) {
    case HistoryAction::Update:
        return QStringLiteral("修改");
    case HistoryAction::Restore:
        return QStringLiteral("恢复");
    case HistoryAction::Delete:
        return QStringLiteral("删除");
    case HistoryAction::Restored:
        return QStringLiteral("从已删除的模板恢复");
    }
    return {};
}

// Lines of a summary as a list; a long one is cut so a question still fits on the screen.
QString bullets(const QStringList& lines, qsizetype max = -1) {
    QStringList shown;
    for (const QString& line : lines.mid(0, max))
        shown << QStringLiteral("· ") + line;
    if (max >= 0 && lines.size() > max)
        shown << QStringLiteral("……共 %1 处变化").arg(lines.size());
    return shown.join(u'\n');
}

const QString kDash = QStringLiteral("—");

} // namespace

HistoryWindow::HistoryWindow(Mode mode, bool admin, QWidget* parent)
    : QDialog(parent)
    , mode_(mode)
    , admin_(admin) {
    setObjectName(QStringLiteral("historyWindow"));
    buildControls();
}

HistoryWindow::~HistoryWindow() {
    // The viewer points at the engine: it goes first.
    if (viewer_)
        delete viewer_->widget();
}

void HistoryWindow::buildControls() {
    resize(1150, 700);
    setMinimumSize(900, 560);
    const bool versions = mode_ == Mode::Versions;

    introLabel = new QLabel(
        versions
            ? QStringLiteral("每次修改和删除之前的模板都保存在这里，最新的在上面。"
                             "选中一个版本即可预览；恢复它时，当前的内容也会留在历史里。")
            : QStringLiteral("这些模板已被删除。选中一个即可预览；恢复时它会存为一个新模板。"));
    introLabel->setObjectName(QStringLiteral("introLabel"));
    introLabel->setWordWrap(true);

    versionList = new QTreeWidget;
    versionList->setObjectName(QStringLiteral("versionList"));
    versionList->setRootIsDecorated(false);
    versionList->setUniformRowHeights(true);
    versionList->setSelectionMode(QAbstractItemView::SingleSelection);
    versionList->setHeaderLabels(
        versions
            ? QStringList{QStringLiteral("版本"), QStringLiteral("时间"), QStringLiteral("修改人"),
                          QStringLiteral("操作"), QStringLiteral("名称"), QStringLiteral("分组"),
                          QStringLiteral("生产可见")}
            : QStringList{QStringLiteral("删除时间"), QStringLiteral("删除人"),
                          QStringLiteral("名称"), QStringLiteral("分组"),
                          QStringLiteral("生产可见"), QStringLiteral("恢复情况")});
    versionList->header()->setStretchLastSection(false);
    // Who made a change: the database account the server let in. The computer user the program
    // reports is a claim any session can make, so it is only a tooltip of the row.
    versionList->headerItem()->setToolTip(
        versions ? 2 : 1,
        QStringLiteral("数据库账号（服务器确认的登录用户）。只有每个人用自己的数据库账号登录时，"
                       "它才指明是谁；程序报告的电脑用户名只是程序自己的说法，任何人都能改，"
                       "见每行的提示。"));

    versionTitle = new QLabel;
    versionTitle->setObjectName(QStringLiteral("versionTitle"));
    versionTitle->setAlignment(Qt::AlignCenter);
    versionTitle->setAutoFillBackground(true);
    {
        QPalette p = versionTitle->palette();
        p.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // the main window's title colour
        versionTitle->setPalette(p);
        QFont f = versionTitle->font();
        f.setBold(true);
        versionTitle->setFont(f);
    }
    versionTitle->setMinimumHeight(30);
    viewerPanel = new QWidget;
    viewerPanel->setObjectName(QStringLiteral("viewerPanel"));
    viewerLayout = new QVBoxLayout(viewerPanel);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    changesText = new QPlainTextEdit;
    changesText->setObjectName(QStringLiteral("changesText"));
    changesText->setReadOnly(true);
    changesText->setFixedHeight(150);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    rightLayout->addWidget(versionTitle);
    rightLayout->addWidget(viewerPanel, 1);
    rightLayout->addWidget(changesText);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("historySplitter"));
    splitter->addWidget(versionList);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({560, 590});

    statusLabel = new QLabel;
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    restoreButton =
        new QPushButton(versions ? QStringLiteral("恢复此版本") : QStringLiteral("恢复此模板"));
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    restoreButton->setAutoDefault(false);
    closeButton = new QPushButton(QStringLiteral("关闭"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(statusLabel, 1);
    bottom->addWidget(restoreButton);
    bottom->addWidget(closeButton);

    auto* root = new QVBoxLayout(this);
    root->addWidget(introLabel);
    root->addWidget(splitter, 1);
    root->addLayout(bottom);

    connect(versionList, &QTreeWidget::currentItemChanged, this,
            [this] { error_report::guarded(this, [&] { showSelectedVersion(); }); });
    connect(restoreButton, &QPushButton::clicked, this,
            [this] { error_report::guarded(this, [&] { restoreSelected(); }); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

void HistoryWindow::createViewer() {
    IReportComponent& component = report_source::component();
    engine_ = component.createEngine();
    scratch_ = component.createEngine();
    viewer_ = component.createViewer(viewerPanel);
    viewerLayout->addWidget(viewer_->widget());
    viewer_->AttachEngine(engine_.get());
    journal_ = std::make_unique<ViewerJournal>([this]() -> std::optional<ShownTemplate> {
        if (!previewLoaded_ || shownRow_ < 0)
            return std::nullopt;
        const PrintTemplate& s = stateOf(shownRow_);
        return ShownTemplate{s.pt_id, s.pt_name, s.pt_content};
    });
    viewer_->SetPrintJournal(journal_.get());
    viewer_->SetCreationSetting(QStringLiteral("fit"));
    viewer_->Activate();
    viewer_->SetupViewerCommands();
}

void HistoryWindow::showHistory(qint32 id) {
    templateId_ = id;
    if (!loadEntries()) {
        message_box::show(parentWidget(),
                          QStringLiteral("没能加载指定的模板(ID=%1)，可能被其他人删除了 :(\n"
                                         "可以在“已删除的模板”里找回它")
                              .arg(id));
        storeChanged_ = true; // the browser's list is out of date
        return;
    }
    setWindowTitle(mode_ == Mode::Versions
                       ? QStringLiteral("模板历史版本 - %1/%2")
                             .arg(entries_.front().state.pt_group, entries_.front().state.pt_name)
                       : QStringLiteral("已删除的模板"));
    createViewer();
    fillList();
    exec();
}

bool HistoryWindow::loadEntries() {
    std::vector<Entry> entries;
    if (mode_ == Mode::Versions) {
        const TemplateVersions versions = history_.LoadHistory(templateId_);
        // Read after the versions: a restore compares against the newest state there is.
        const auto current = db_.GetTemplate(templateId_);
        if (!current)
            return false;
        Entry now;
        now.state = *current;
        now.contentLoaded = true;
        if (!versions.empty())
            now.made = versions.front();
        entries.push_back(std::move(now));
        for (size_t i = 0; i < versions.size(); ++i) {
            // A restore from the deleted templates is a change, not a state of its own: it made
            // the state above it, and the deleted template's versions follow below.
            if (versions[i].pth_action == HistoryAction::Restored)
                continue;
            Entry e;
            e.state = versions[i].state;
            e.version = versions[i];
            if (i + 1 < versions.size())
                e.made = versions[i + 1];
            entries.push_back(std::move(e));
        }
    } else {
        for (const TemplateVersion& v : history_.LoadDeleted()) {
            Entry e;
            e.state = v.state;
            e.version = v;
            e.made = v;
            entries.push_back(std::move(e));
        }
    }
    entries_ = std::move(entries);
    return true;
}

void HistoryWindow::fillList() {
    {
        const QSignalBlocker block(versionList);
        versionList->clear();
        for (int row = 0; row < int(entries_.size()); ++row) {
            const Entry& e = entries_[size_t(row)];
            QStringList columns;
            if (mode_ == Mode::Versions)
                columns << versionName(row) << (e.made ? timeText(*e.made) : kDash)
                        << (e.made ? e.made->pth_db_user : kDash)
                        << (e.made ? actionText(e.made->pth_action) : QStringLiteral("最早的记录"));
            else
                columns << timeText(*e.made) << e.made->pth_db_user;
            columns << e.state.pt_name << e.state.pt_group << yesNo(e.state.is_visible);
            if (mode_ == Mode::Deleted)
                columns
                    << (e.version->restoredAs > 0
                            ? QStringLiteral("已恢复（新模板 ID %1）").arg(e.version->restoredAs)
                            : QString());
            auto* item = new QTreeWidgetItem(versionList, columns);
            if (e.made)
                item->setToolTip(
                    mode_ == Mode::Versions ? 2 : 1,
                    QStringLiteral("程序报告的电脑用户（未经验证）：%1").arg(e.made->pth_who));
        }
        for (int c = 0; c < versionList->columnCount(); ++c)
            versionList->resizeColumnToContents(c);
        if (!entries_.empty())
            versionList->setCurrentItem(versionList->topLevelItem(0));
    }
    showSelectedVersion();
}

const PrintTemplate& HistoryWindow::stateOf(int row) {
    Entry& e = entries_[size_t(row)];
    if (!e.contentLoaded) {
        // Fetched when first shown: a list of versions never carries layouts.
        e.state.pt_content = history_.GetContent(e.version->pth_id);
        e.contentLoaded = true;
    }
    return e.state;
}

QString HistoryWindow::versionName(int row) const {
    if (mode_ == Mode::Deleted)
        return entries_[size_t(row)].state.pt_name;
    if (row == 0)
        return QStringLiteral("当前版本");
    // Numbered from the oldest kept, so a number stays with its version as new ones come.
    return QStringLiteral("#%1").arg(int(entries_.size()) - row);
}

bool HistoryWindow::mayRestore(int row) const {
    if (row < 0 || row >= int(entries_.size()))
        return false;
    if (mode_ == Mode::Deleted)
        return admin_ || !entries_[size_t(row)].state.is_fixed;
    // The current one is there already; a fixed template is restored like it is edited.
    return row > 0 && (admin_ || !entries_.front().state.is_fixed);
}

void HistoryWindow::showSelectedVersion() {
    viewer_->StopPreview();
    engine_->ClearTemplate();
    previewLoaded_ = false;
    QTreeWidgetItem* item = versionList->currentItem();
    shownRow_ = item ? versionList->indexOfTopLevelItem(item) : -1;
    restoreButton->setEnabled(mayRestore(shownRow_));
    const bool fixed =
        shownRow_ >= 0 && (mode_ == Mode::Versions ? entries_.front().state.is_fixed
                                                   : entries_[size_t(shownRow_)].state.is_fixed);
    restoreButton->setToolTip(
        fixed && !admin_ ? QStringLiteral("固定模板只有以管理员方式（--admin）运行时才能恢复")
                         : QString());
    if (shownRow_ < 0) {
        versionTitle->setText(mode_ == Mode::Versions ? QStringLiteral("<无版本>")
                                                      : QStringLiteral("<没有已删除的模板>"));
        changesText->clear();
        return;
    }
    const PrintTemplate& s = stateOf(shownRow_);
    const QString title = mode_ == Mode::Versions
                              ? QStringLiteral("%1 · %2").arg(versionName(shownRow_), s.pt_name)
                              : s.pt_name;
    // Bytes that are not UTF-8 would turn into U+FFFD and show another template.
    if (s.pt_content.isValidUtf8() && engine_->LoadTemplateText(QString::fromUtf8(s.pt_content))) {
        previewLoaded_ = true;
        versionTitle->setText(title);
        viewer_->ShowPreview();
    } else {
        versionTitle->setText(QStringLiteral("<%1> 加载失败").arg(title));
    }
    changesText->setPlainText(describeEntry(shownRow_));
}

QString HistoryWindow::describeEntry(int row) {
    const PrintTemplate& s = stateOf(row);
    if (mode_ == Mode::Deleted) {
        const TemplateVersion& v = *entries_[size_t(row)].made;
        const ApplyToList items = parseApplyTo(s.apply_to);
        return QStringLiteral(
                   "原 ID：%1\n分组：%2\n名称：%3\n应用批号：%4\n生产可见：%5　固定模板：%6\n"
                   "删除时间：%7　删除人：数据库用户 %8（程序报告的电脑用户 %9，未经验证）%10")
            .arg(QString::number(s.pt_id), s.pt_group, s.pt_name,
                 items.isEmpty() ? QStringLiteral("任意批号") : items.join(QStringLiteral("、")),
                 yesNo(s.is_visible), yesNo(s.is_fixed), timeText(v), v.pth_db_user, v.pth_who,
                 v.restoredAs > 0
                     ? QStringLiteral("\n已经恢复过，恢复成的模板 ID 是 %1").arg(v.restoredAs)
                     : QString());
    }
    if (row + 1 >= int(entries_.size()))
        return QStringLiteral("这是记录里最早的版本，它之前的修改没有记录。");
    const PrintTemplate before = stateOf(row + 1);
    const QStringList lines = describeTemplateChanges(*scratch_, before, s);
    return QStringLiteral("与上一版本（%1）相比：\n%2")
        .arg(versionName(row + 1), lines.isEmpty() ? QStringLiteral("· 没有变化") : bullets(lines));
}

void HistoryWindow::restoreSelected() {
    const int row = shownRow_;
    if (!mayRestore(row))
        return;
    try {
        if (mode_ == Mode::Versions)
            restoreVersionAt(row);
        else
            restoreDeletedAt(row);
    } catch (const TextTooLong& e) {
        message_box::show(this, e.message()); // nothing was written
    }
}

void HistoryWindow::restoreVersionAt(int row) {
    const PrintTemplate current = stateOf(0);
    const PrintTemplate wanted = stateOf(row);
    const TemplateVersion version = *entries_[size_t(row)].version;
    const QString name = versionName(row);
    const QStringList lines = describeTemplateChanges(*scratch_, current, wanted);
    if (lines.isEmpty()) {
        message_box::show(this, QStringLiteral("当前版本和这个版本相同，无需恢复"));
        return;
    }
    if (!message_box::askYesNo(
            this,
            QStringLiteral("确定要把模板“%1”恢复到版本 %2 吗？\n\n恢复后与当前版本相比：\n%3\n\n"
                           "当前的内容会保留在历史版本里。")
                .arg(current.pt_name, name, bullets(lines, 15))))
        return;
    const checked_save::Result r =
        checked_save::store(this, db_, current, wanted,
                            [&](const PrintTemplate& expected, std::optional<PrintTemplate>* now) {
                                return history_.RestoreVersion(expected, version, now);
                            });
    switch (r.outcome) {
    case checked_save::Outcome::Stored:
        storeChanged_ = true;
        templateToShow_ = templateId_;
        if (!loadEntries()) { // deleted right after the restore
            accept();
            return;
        }
        fillList();
        statusLabel->setText(
            QStringLiteral("已恢复到版本 %1；恢复前的内容保留为历史版本。").arg(name));
        break;
    case checked_save::Outcome::Unchanged: // someone stored the same meanwhile
        message_box::show(this, QStringLiteral("当前版本和这个版本相同，无需恢复"));
        break;
    case checked_save::Outcome::StoredAsCopy:
    case checked_save::Outcome::Deleted:
        storeChanged_ = true;
        templateToShow_ = r.id;
        accept();
        break;
    case checked_save::Outcome::Back:
        break;
    }
}

void HistoryWindow::restoreDeletedAt(int row) {
    const TemplateVersion version = *entries_[size_t(row)].version;
    const PrintTemplate& s = version.state;
    const QString question =
        version.restoredAs > 0
            ? QStringLiteral("已删除的模板 %1/%2 已经恢复过（恢复成的模板 ID 是 %3）。\n"
                             "还要再恢复一份吗？它会再存为一个新模板。")
                  .arg(s.pt_group, s.pt_name)
                  .arg(version.restoredAs)
            : QStringLiteral("确定要恢复已删除的模板 %1/%2 吗？\n它会存为一个新模板。")
                  .arg(s.pt_group, s.pt_name);
    if (!message_box::askYesNo(this, question))
        return;
    QString stored;
    const qint32 id = history_.RestoreDeleted(version, &stored);
    if (id <= 0) {
        checked_save::showNameTaken(this, db_, TemplateHistory::restoredName(s.pt_name),
                                    checked_save::nameTakenText());
        return;
    }
    if (stored != s.pt_name)
        message_box::show(this, QStringLiteral("名称“%1”已被另一个模板使用，恢复的模板名为“%2”")
                                    .arg(s.pt_name, stored));
    storeChanged_ = true;
    templateToShow_ = id;
    accept();
}

} // namespace tessmark
