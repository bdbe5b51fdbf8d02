/*
 * Browses the print journal in a window. The filter fields feed filter(), and showPage() asks
 * searchJournal for one page of rows at offset_. It keeps them in page_ and mirrors them into the
 * table, so table row i is page_.rows[i]. The selected row can be shown as printed in a modal
 * LabelView whose viewer refuses to print, or reprinted by starting the external print tool as a
 * QProcess held in tool_. tool_ is set while a reprint runs, which blocks a second one; when it
 * ends, the table is searched again and the new journal entry is reported.
 */
#include "print_journal_window.h"

#include "error_report.h"
#include "journal_label.h"
#include "message_box.h"
#include "report_source.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessmark {

namespace {

// A missing status reads as "unknown"; a value outside the listed enumerators falls through to an
// empty string.
QString statusName(const std::optional<LabelStatus>& s) {
    if (!s)
        return QStringLiteral("未知");
    switch (*s) {
    case LabelStatus::Sent:
        return QStringLiteral("已发送");
    case LabelStatus::Confirmed:
        return QStringLiteral("已确认");
    case LabelStatus::Failed:
        return QStringLiteral("失败");
    case LabelStatus::Void:
        return QStringLiteral("作废");
    }
    return {};
}

// Both numbers go into the text as plain decimals, e.g. job 42, label 3 gives "任务 42 的第 3 张标签".
QString labelName(qint64 job, int label) {
    return QStringLiteral("任务 %1 的第 %2 张标签").arg(job).arg(label);
}

// The label view's viewer keeps its print command: a print from there (to a label printer or a
// system printer) would not be linked to the label it repeats, or would take new counter
// numbers, so it is refused; "重打" prints it again.
class RefusingJournal : public IPrintJournal {
public:
    // Refuses every print: the outputs other than reason are left untouched and false stops the
    // viewer's print before anything reaches a printer or the journal.
    bool BeginPrint(const QString&, const QString&, bool, QHash<QString, QString>&, qint64&,
                    QString& reason) override {
        reason = QStringLiteral("这里显示的是已打印的标签，不能从这里打印；请在打印记录中选中它，用"
                                "“重打”再打印一张");
        return false;
    }
    void EndPrint(qint64, bool, const QString&) override {}
};

// The label as it was printed, in the report component's viewer. No viewer commands beyond the
// few it always has; its print is refused (above).
class LabelView : public QDialog {
public:
    // The viewer points at the engine and the journal: it goes first.
    ~LabelView() override { delete viewer_->widget(); }
    // The engine is created before the viewer so the viewer can be attached to it. The viewer is
    // wired to the engine and to refuse_ before Activate. The title label is filled in both
    // branches, so the dialog always says what it shows or why it cannot.
    LabelView(const JournalRow& row, const QByteArray& text, QWidget* parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("journalLabelView"));
        setWindowTitle(QStringLiteral("标签 - %1").arg(labelName(row.job, row.label)));
        resize(720, 560);
        IReportComponent& component = report_source::component();
        engine_ = component.createEngine();
        IPrintViewer* viewer = viewer_ = component.createViewer(this);
        auto* title = new QLabel;
        title->setObjectName(QStringLiteral("labelViewTitle"));
        title->setWordWrap(true);
        auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
        connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* root = new QVBoxLayout(this);
        root->addWidget(title);
        root->addWidget(viewer->widget(), 1);
        root->addWidget(close);
        viewer->AttachEngine(engine_.get());
        viewer->SetPrintJournal(&refuse_);
        viewer->SetCreationSetting(QStringLiteral("fit"));
        viewer->Activate();
        const QString version = row.templateVersion
                                    ? QStringLiteral("（第 %1 版）").arg(*row.templateVersion)
                                    : QString();
        // Text that is not valid UTF-8 never reaches the engine; the engine's own refusal takes
        // the same path, and its LastError is shown in the title.
        if (text.isValidUtf8() && engine_->LoadTemplateText(QString::fromUtf8(text))) {
            title->setText(
                QStringLiteral("模板 %1%2，打印于 %3")
                    .arg(row.templateName, version,
                         row.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
            // Keeps the text the engine holds after loading as a dynamic property, readable by
            // name from outside the dialog.
            setProperty("shownTemplate", engine_->GetTemplateText());
            viewer->ShowPreview();
        } else {
            title->setText(QStringLiteral("无法显示该标签：%1").arg(engine_->LastError()));
        }
    }

private:
    // The viewer keeps pointers to refuse_ and to the engine; the destructor body deletes its
    // widget before these members are destroyed.
    RefusingJournal refuse_;
    std::unique_ptr<IReportEngine> engine_;
    IPrintViewer* viewer_ = nullptr;
};

} // namespace

// Order matters: the combos must exist before loadTemplates and the profile list fill them, and
// search() then runs the first query at offset 0, so the window opens showing the first page for
// the preselected template.
PrintJournalWindow::PrintJournalWindow(qint32 templateId, const QString& programDir,
                                       QWidget* parent)
    : QDialog(parent)
    , programDir_(programDir) {
    setObjectName(QStringLiteral("PrintJournalWindow"));
    setWindowTitle(QStringLiteral("打印记录"));
    resize(1100, 640);
    buildControls();
    loadTemplates(templateId);
    const QStringList profiles = printerProfileNames();
    profileCombo->addItems(profiles);
    search();
}

PrintJournalWindow::~PrintJournalWindow() {
    // A reprint under way finishes on its own; its answer has nowhere to go.
    if (tool_)
        tool_->disconnect(this);
}

void PrintJournalWindow::buildControls() {
    dateCheck = new QCheckBox(QStringLiteral("日期"));
    dateCheck->setObjectName(QStringLiteral("dateCheck"));
    // The default range is the last seven days up to today. The edits stay disabled until the
    // check box is ticked, and filter() ignores them while it is not.
    fromEdit = new QDateEdit(QDate::currentDate().addDays(-7));
    fromEdit->setObjectName(QStringLiteral("fromEdit"));
    toEdit = new QDateEdit(QDate::currentDate());
    toEdit->setObjectName(QStringLiteral("toEdit"));
    for (QDateEdit* e : {fromEdit, toEdit}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setEnabled(false);
    }
    connect(dateCheck, &QCheckBox::toggled, fromEdit, &QWidget::setEnabled);
    connect(dateCheck, &QCheckBox::toggled, toEdit, &QWidget::setEnabled);
    batchEdit = new QLineEdit;
    batchEdit->setObjectName(QStringLiteral("batchEdit"));
    batchEdit->setPlaceholderText(QStringLiteral("如 K2309-A1@Z，可只输入开头"));
    cartonEdit = new QLineEdit;
    cartonEdit->setObjectName(QStringLiteral("cartonEdit"));
    cartonEdit->setPlaceholderText(QStringLiteral("计数器编号，可只输入开头"));
    templateCombo = new QComboBox;
    templateCombo->setObjectName(QStringLiteral("templateCombo"));
    statusCombo = new QComboBox;
    statusCombo->setObjectName(QStringLiteral("statusCombo"));
    // Each StatusFilter is stored as int item data; filter() casts it back, and the first entry,
    // Any, is the initial choice.
    const std::pair<const char16_t*, StatusFilter> statuses[] = {
        {u"全部状态", StatusFilter::Any},     {u"已发送", StatusFilter::Sent},
        {u"已确认", StatusFilter::Confirmed}, {u"失败", StatusFilter::Failed},
        {u"作废", StatusFilter::Void},        {u"未知（没有结果）", StatusFilter::Unknown}};
    for (const auto& [text, value] : statuses)
        statusCombo->addItem(QString::fromUtf16(text), int(value));
    searchButton = new QPushButton(QStringLiteral("查询"));
    searchButton->setObjectName(QStringLiteral("searchButton"));
    searchButton->setDefault(true);

    auto* filters = new QGridLayout;
    filters->addWidget(dateCheck, 0, 0);
    auto* dates = new QHBoxLayout;
    dates->addWidget(fromEdit);
    dates->addWidget(new QLabel(QStringLiteral("至")));
    dates->addWidget(toEdit);
    filters->addLayout(dates, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("批号")), 0, 2);
    filters->addWidget(batchEdit, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("箱号")), 0, 4);
    filters->addWidget(cartonEdit, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("模板")), 1, 0);
    filters->addWidget(templateCombo, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("状态")), 1, 2);
    filters->addWidget(statusCombo, 1, 3);
    filters->addWidget(searchButton, 1, 5, Qt::AlignRight);
    filters->setColumnStretch(1, 2);
    filters->setColumnStretch(3, 1);
    filters->setColumnStretch(5, 1);

    // The eleven columns follow the order of the cells array built in showPage; adding a column
    // means changing both.
    table = new QTableWidget(0, 11);
    table->setObjectName(QStringLiteral("journalTable"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("任务"), QStringLiteral("标签"), QStringLiteral("时间"),
         QStringLiteral("工作站"), QStringLiteral("用户"), QStringLiteral("模板（版本）"),
         QStringLiteral("批号"), QStringLiteral("箱号"), QStringLiteral("打印机配置"),
         QStringLiteral("状态"), QStringLiteral("重打自")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);

    previousButton = new QPushButton(QStringLiteral("上一页"));
    previousButton->setObjectName(QStringLiteral("previousButton"));
    nextButton = new QPushButton(QStringLiteral("下一页"));
    nextButton->setObjectName(QStringLiteral("nextButton"));
    pageLabel = new QLabel;
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    showButton = new QPushButton(QStringLiteral("显示标签"));
    showButton->setObjectName(QStringLiteral("showLabelButton"));
    profileCombo = new QComboBox;
    profileCombo->setObjectName(QStringLiteral("profileCombo"));
    profileCombo->setToolTip(QStringLiteral("重打所用的打印机配置，默认为原来的配置"));
    profileCombo->setMinimumContentsLength(12);
    reprintButton = new QPushButton(QStringLiteral("重打"));
    reprintButton->setObjectName(QStringLiteral("reprintButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("closeButton"));
    // Only the search button is the dialog's default, so Return does not trigger paging, showing,
    // reprinting or closing.
    for (QPushButton* b : {previousButton, nextButton, showButton, reprintButton, close})
        b->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(previousButton);
    bottom->addWidget(pageLabel);
    bottom->addWidget(nextButton);
    bottom->addStretch(1);
    bottom->addWidget(showButton);
    bottom->addWidget(new QLabel(QStringLiteral("打印机配置")));
    bottom->addWidget(profileCombo);
    bottom->addWidget(reprintButton);
    bottom->addWidget(close);

    auto* root = new QVBoxLayout(this);
    root->addLayout(filters);
    root->addWidget(table, 1);
    root->addLayout(bottom);

    // Turns a member-function pointer into a slot that runs the handler inside
    // error_report::guarded, so an exception in a handler is reported there instead of leaving the
    // event loop.
    const auto guard = [this](auto handler) {
        return [this, handler] { error_report::guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(searchButton, &QPushButton::clicked, this, guard(&PrintJournalWindow::search));
    for (QLineEdit* e : {batchEdit, cartonEdit})
        connect(e, &QLineEdit::returnPressed, this, guard(&PrintJournalWindow::search));
    // Paging keeps offset_ but showPage rereads the filter fields, so edited filters apply at the
    // old offset; only search() restarts at 0. An offset below kPageSize goes back to 0.
    connect(previousButton, &QPushButton::clicked, this, [this] {
        offset_ = std::max(0, offset_ - kPageSize);
        error_report::guarded(this, [&] { showPage(); });
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        // Not bounded here: the button is enabled only when the last page said more rows follow.
        offset_ += kPageSize;
        error_report::guarded(this, [&] { showPage(); });
    });
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(table, &QTableWidget::cellDoubleClicked, this, guard(&PrintJournalWindow::showLabel));
    connect(showButton, &QPushButton::clicked, this, guard(&PrintJournalWindow::showLabel));
    connect(reprintButton, &QPushButton::clicked, this, guard(&PrintJournalWindow::reprint));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Item data 0 stands for all templates, which filter() treats as no template filter. When selected
// is not in the list, the combo stays on that first item.
void PrintJournalWindow::loadTemplates(qint32 selected) {
    templateCombo->addItem(QStringLiteral("全部模板"), 0);
    TemplateList list;
    db_.LoadTemplateList(list);
    for (const PrintTemplate& t : list) {
        templateCombo->addItem(QStringLiteral("%1/%2").arg(t.pt_group, t.pt_name), t.pt_id);
        if (t.pt_id == selected)
            templateCombo->setCurrentIndex(templateCombo->count() - 1);
    }
}

// The date range applies only while the check box is ticked; empty batch or carton text after
// trimming is passed as empty, and a template id is set only when non-zero.
JournalFilter PrintJournalWindow::filter() const {
    JournalFilter f;
    if (dateCheck->isChecked()) {
        f.from = fromEdit->date();
        f.to = toEdit->date();
    }
    f.batch = batchEdit->text().trimmed();
    f.carton = cartonEdit->text().trimmed();
    if (const qint32 id = templateCombo->currentData().toInt())
        f.templateId = id;
    f.status = StatusFilter(statusCombo->currentData().toInt());
    return f;
}

void PrintJournalWindow::search() {
    offset_ = 0;
    showPage();
}

// The scope guard restores the cursor even when the query throws. page_ and the table are emptied
// first, so after a failed query both are empty and selectedRow stays consistent.
void PrintJournalWindow::showPage() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    page_ = {};
    table->setRowCount(0);
    page_ = searchJournal(db_, filter(), offset_, kPageSize);
    table->setRowCount(int(page_.rows.size()));
    for (int i = 0; i < int(page_.rows.size()); ++i) {
        const JournalRow& r = page_.rows[size_t(i)];
        const QString version =
            r.templateVersion ? QStringLiteral("（第 %1 版）").arg(*r.templateVersion) : QString();
        const QString user =
            r.osUser.isEmpty() ? r.dbUser : QStringLiteral("%1（%2）").arg(r.osUser, r.dbUser);
        const QString cells[] = {
            QString::number(r.job),
            QString::number(r.label),
            r.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            r.station,
            user,
            r.templateName + version,
            r.batch,
            r.carton,
            r.profile,
            statusName(r.status),
            r.reprintOf ? QStringLiteral("%1:%2").arg(r.reprintOf->job).arg(r.reprintOf->label)
                        : QString()};
        for (int c = 0; c < int(std::size(cells)); ++c)
            table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    table->resizeColumnsToContents();
    // With offset_ 0 and 20 rows the label reads "第 1-20 条", plus "，后面还有" when more rows follow;
    // the "no matching records" text is used only for an empty first page.
    const int first = page_.rows.empty() ? 0 : offset_ + 1;
    pageLabel->setText(page_.rows.empty() && offset_ == 0
                           ? QStringLiteral("没有符合条件的记录")
                           : QStringLiteral("第 %1-%2 条%3")
                                 .arg(first)
                                 .arg(offset_ + int(page_.rows.size()))
                                 .arg(page_.more ? QStringLiteral("，后面还有") : QString()));
    previousButton->setEnabled(offset_ > 0);
    nextButton->setEnabled(page_.more);
    // Selecting the first row emits itemSelectionChanged; the explicit call below also covers an
    // empty page, where no selection change may fire.
    if (!page_.rows.empty())
        table->selectRow(0);
    selectionChanged();
}

// With whole-row single selection, the first selected item's row is the selected row. The returned
// pointer points into page_.rows and is valid only until the next showPage replaces it.
const JournalRow* PrintJournalWindow::selectedRow() const {
    const QList<QTableWidgetItem*> items = table->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = items.front()->row();
    return row >= 0 && row < int(page_.rows.size()) ? &page_.rows[size_t(row)] : nullptr;
}

void PrintJournalWindow::selectionChanged() {
    const JournalRow* r = selectedRow();
    // A row without a template id can be neither shown nor reprinted, and reprinting also waits
    // while tool_ runs.
    showButton->setEnabled(r && r->templateId);
    reprintButton->setEnabled(r && r->templateId && !tool_);
    if (!r)
        return;
    // The original's profile by default, also when this workstation has none of that name (the
    // reprint then says so).
    int at = profileCombo->findText(r->profile);
    // An unknown profile name is added so it can still be chosen. An empty one leaves at as -1, so
    // the combo shows nothing and reprint asks for a profile first.
    if (at < 0 && !r->profile.isEmpty()) {
        profileCombo->addItem(r->profile);
        at = profileCombo->count() - 1;
    }
    profileCombo->setCurrentIndex(at);
}

// Labels the journal cannot give back raise ProductionError, shown as a warning. Otherwise the
// view runs modally on the stack and is destroyed when it closes.
void PrintJournalWindow::showLabel() {
    const JournalRow* r = selectedRow();
    if (!r)
        return;
    PrintJournal journal(db_);
    QByteArray text;
    try {
        text = labelAsPrinted(journal, r->job, r->label);
    } catch (const ProductionError& e) {
        message_box::show(this, e.text().chinese, message_box::Icon::Warning);
        return;
    }
    LabelView view(*r, text, this);
    view.exec();
}

// Checks run in order: no reprint already running, a profile chosen, the print tool found, then
// the user's confirmation; any failing check returns without starting anything.
void PrintJournalWindow::reprint() {
    const JournalRow* r = selectedRow();
    if (!r || tool_)
        return;
    const QString profile = profileCombo->currentText();
    if (profile.isEmpty()) {
        message_box::show(this, QStringLiteral("请先选择重打所用的打印机配置"),
                          message_box::Icon::Warning);
        return;
    }
    const QString tool = printToolPath(programDir_);
    if (tool.isEmpty()) {
        message_box::show(this,
                          QStringLiteral("找不到打印程序 tessmark-print（应在 %1 中），无法重打")
                              .arg(programDir_),
                          message_box::Icon::Critical);
        return;
    }
    const QString what =
        r->carton.isEmpty()
            ? labelName(r->job, r->label)
            : QStringLiteral("%1（箱号 %2）").arg(labelName(r->job, r->label), r->carton);
    if (!message_box::confirm(this,
                              QStringLiteral("确定要用打印机配置“%1”重打%2吗？\n将以相同的模板"
                                             "版本和相同的数值再打印一张，并记录为重打。")
                                  .arg(profile, what),
                              message_box::Icon::Question))
        return;
    // Kept as text because r points into page_, which the search in reprintFinished replaces
    // before the result is reported.
    reprinting_ = what;
    tool_ = std::make_unique<QProcess>();
    tool_->setProcessEnvironment(chineseToolEnvironment(QProcessEnvironment::systemEnvironment()));
    tool_->setProgram(tool);
    tool_->setArguments(reprintArguments(r->job, r->label, profile));
    // finished covers normal ends and crashes. FailedToStart emits no finished, so it is routed
    // here separately and reprintFinished runs once for each attempt.
    connect(tool_.get(), &QProcess::finished, this,
            [this] { error_report::guarded(this, [&] { reprintFinished(); }); });
    connect(tool_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            error_report::guarded(this, [&] { reprintFinished(); });
    });
    reprintButton->setEnabled(false);
    reprintButton->setText(QStringLiteral("正在重打…"));
    tool_->start();
}

void PrintJournalWindow::reprintFinished() {
    // Deleted later: this runs in one of its signals.
    QProcess* tool = tool_.release();
    reprintButton->setText(QStringLiteral("重打"));
    // A process that never started has no exit status or stderr worth reading; its errorString is
    // reported instead.
    const bool started = tool->error() != QProcess::FailedToStart;
    const bool ok = started && tool->exitStatus() == QProcess::NormalExit && tool->exitCode() == 0;
    // Read before deleteLater, while the object is still certain to exist.
    const QString said = QString::fromUtf8(tool->readAllStandardError()).trimmed();
    tool->disconnect(this);
    tool->deleteLater();
    // The journal has the reprint now (or its failure): the table shows it.
    error_report::guarded(this, [&] { search(); });
    if (!ok) {
        message_box::show(this,
                          QStringLiteral("重打%1没有成功：\n%2")
                              .arg(reprinting_, started ? said : tool->errorString()),
                          message_box::Icon::Warning);
        return;
    }
    // Its stderr names the new job, in Chinese as the tool was started (English when its
    // catalog is missing): the answer is told from the journal, in the user's words.
    const auto named =
        QRegularExpression(QStringLiteral("(?:打印记录任务|print journal job) (\\d+)")).match(said);
    const qint64 job = named.hasMatch() ? named.captured(1).toLongLong() : 0;
    std::optional<JournalJob> recorded;
    if (job > 0)
        recorded = PrintJournal(db_).load(job);
    // A job that cannot be found or has no labels still counts as a success, reported without
    // details.
    if (!recorded || recorded->labels.empty()) {
        message_box::show(this, QStringLiteral("已重打%1。").arg(reprinting_),
                          message_box::Icon::Information);
        return;
    }
    // Reports the profile the tool recorded and the status of the job's first label.
    message_box::show(this,
                      QStringLiteral("已重打%1：记录为任务 %2，打印机配置“%3”，状态：%4。")
                          .arg(reprinting_, QString::number(job), recorded->job.profile,
                               statusName(recorded->labels.front().status)),
                      message_box::Icon::Information);
}

} // namespace tessmark
