#include "pack_label_designer.h"

#include "apply_to.h"
#include "check_lists.h"
#include "counter_preview.h"
#include "erp_db.h"
#include "error_report.h"
#include "message_box.h"
#include "report_source.h"
#include "smart_db.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace tessmark {

namespace {

QPushButton* smallButton(const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

CheckAllBox* makeCheckAllBox(const char* name) {
    auto* b = new CheckAllBox(QStringLiteral("全选"));
    b->setObjectName(QLatin1String(name));
    b->setTristate(true);
    b->setCheckState(Qt::PartiallyChecked);
    return b;
}

QListWidget* checkList(const char* name) {
    auto* l = new QListWidget;
    l->setObjectName(QLatin1String(name));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setUniformItemSizes(true);
    return l;
}

} // namespace

TfmPackLabelDesigner::TfmPackLabelDesigner(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmPackLabelDesigner"));
    setWindowTitle(QStringLiteral("成品包装外标签模板设计"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    // Top bar: group, name, production-visible flag.
    auto* top = new QHBoxLayout;
    cbxPTGroup = new QComboBox;
    cbxPTGroup->setObjectName(QStringLiteral("cbxPTGroup"));
    cbxPTGroup->setEditable(true);
    cbxPTGroup->setInsertPolicy(QComboBox::NoInsert);
    // The group is the text as typed: stored groups are offered in a list below, never filled
    // in, and a case-sensitive completer keeps the box from swapping "纱线a" for a stored
    // "纱线A" when the typing ends (the box matches items the way its completer compares).
    auto* groupCompleter = new QCompleter(cbxPTGroup->model(), cbxPTGroup);
    groupCompleter->setCaseSensitivity(Qt::CaseSensitive);
    groupCompleter->setCompletionMode(QCompleter::PopupCompletion);
    cbxPTGroup->setCompleter(groupCompleter);
    cbxPTGroup->lineEdit()->setPlaceholderText(QStringLiteral("输入或选择模板组名称"));
    cbxPTGroup->setToolTip(QStringLiteral("输入或选择模板组名称"));
    cbxPTGroup->setMinimumWidth(240);
    edPTName = new QLineEdit;
    edPTName->setObjectName(QStringLiteral("edPTName"));
    edPTName->setPlaceholderText(QStringLiteral("输入模板名称"));
    edPTName->setToolTip(QStringLiteral("输入模板名称"));
    edPTName->setMinimumWidth(320);
    chbProdVisible = new QCheckBox(QStringLiteral("生产可见"));
    chbProdVisible->setObjectName(QStringLiteral("chbProdVisible"));
    top->addWidget(new QLabel(QStringLiteral("模板分组")));
    top->addWidget(cbxPTGroup, 1);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("模板名称")));
    top->addWidget(edPTName, 2);
    top->addSpacing(16);
    top->addWidget(chbProdVisible);
    top->addStretch(1);

    // Left column: the apply-to list above, all batch items below, a splitter between.
    auto* appliedBox = new QGroupBox(QStringLiteral("此模板应用到下列批号/捻向"));
    auto* appliedNote = new QLabel(QStringLiteral("如列表为空，则允许应用到任意批号/捻向"));
    appliedNote->setWordWrap(true);
    chbCheckAllApplied = makeCheckAllBox("chbCheckAllApplied");
    sbtToggleAllApplied = smallButton(QStringLiteral("反选"), "sbtToggleAllApplied");
    sbtRmCheckedApplied = smallButton(QStringLiteral("删除所选"), "sbtRmCheckedApplied");
    chlbApplyTo = checkList("chlbApplyTo");
    chlbApplyTo->setSortingEnabled(true);
    auto* appliedTools = new QHBoxLayout;
    appliedTools->addWidget(chbCheckAllApplied);
    appliedTools->addStretch(1);
    appliedTools->addWidget(sbtToggleAllApplied);
    appliedTools->addWidget(sbtRmCheckedApplied);
    auto* appliedLayout = new QVBoxLayout(appliedBox);
    appliedLayout->addWidget(appliedNote);
    appliedLayout->addLayout(appliedTools);
    appliedLayout->addWidget(chlbApplyTo, 1);

    auto* allBox = new QGroupBox(QStringLiteral("所有批号列表"));
    lfeBatchNoFilter = new QLineEdit;
    lfeBatchNoFilter->setObjectName(QStringLiteral("lfeBatchNoFilter"));
    lfeBatchNoFilter->setPlaceholderText(QStringLiteral("筛选"));
    lfeBatchNoFilter->setToolTip(QStringLiteral("筛选"));
    lfeBatchNoFilter->setClearButtonEnabled(true);
    // A search box: Enter applies the filter and stays (the window's default button is OK).
    lfeBatchNoFilter->installEventFilter(this);
    chbCheckAllBatchNo = makeCheckAllBox("chbCheckAllBatchNo");
    sbtToggleAllBatchNo = smallButton(QStringLiteral("反选"), "sbtToggleAllBatchNo");
    sbtAddCheckedBatchNo = smallButton(QStringLiteral("添加所选"), "sbtAddCheckedBatchNo");
    chlbAllBatchNo = checkList("chlbAllBatchNo");
    auto* allTools = new QHBoxLayout;
    allTools->addWidget(chbCheckAllBatchNo);
    allTools->addStretch(1);
    allTools->addWidget(sbtToggleAllBatchNo);
    allTools->addWidget(sbtAddCheckedBatchNo);
    auto* allLayout = new QVBoxLayout(allBox);
    allLayout->addWidget(lfeBatchNoFilter);
    allLayout->addLayout(allTools);
    allLayout->addWidget(chlbAllBatchNo, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setObjectName(QStringLiteral("splitterLists"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(appliedBox);
    splitter->addWidget(allBox);
    splitter->setFixedWidth(256);

    pnDesigner = new QWidget;
    pnDesigner->setObjectName(QStringLiteral("pnDesigner"));
    auto* designerLayout = new QVBoxLayout(pnDesigner);
    designerLayout->setContentsMargins(0, 0, 0, 0);

    auto* middle = new QHBoxLayout;
    middle->addWidget(splitter);
    middle->addWidget(pnDesigner, 1);

    // Bottom bar: Cancel on the left, OK on the right.
    bbtCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                QStringLiteral("取消"));
    bbtCancel->setObjectName(QStringLiteral("bbtCancel"));
    bbtCancel->setAutoDefault(false);
    bbtOK =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"));
    bbtOK->setObjectName(QStringLiteral("bbtOK"));
    bbtOK->setDefault(true);
    for (QPushButton* b : {bbtCancel, bbtOK})
        b->setMinimumWidth(100);
    lbStatus = new QLabel;
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bbtCancel);
    bottom->addSpacing(16);
    bottom->addWidget(lbStatus, 1);
    bottom->addWidget(bbtOK);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addLayout(middle, 1);
    root->addLayout(bottom);

    const auto guard = [this](void (TfmPackLabelDesigner::*handler)()) {
        return [this, handler] { error_report::guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(bbtOK, &QPushButton::clicked, this, guard(&TfmPackLabelDesigner::bbtOKClick));
    connect(bbtCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chbProdVisible, &QCheckBox::toggled, this,
            guard(&TfmPackLabelDesigner::chbProdVisibleClick));
    connect(chbCheckAllApplied, &QCheckBox::clicked, this,
            guard(&TfmPackLabelDesigner::chbCheckAllAppliedClick));
    connect(chbCheckAllBatchNo, &QCheckBox::clicked, this,
            guard(&TfmPackLabelDesigner::chbCheckAllBatchNoClick));
    connect(chlbApplyTo, &QListWidget::itemChanged, this,
            guard(&TfmPackLabelDesigner::chlbApplyToItemClick));
    connect(chlbAllBatchNo, &QListWidget::itemChanged, this,
            guard(&TfmPackLabelDesigner::chlbAllBatchNoItemClick));
    connect(sbtToggleAllApplied, &QPushButton::clicked, this,
            guard(&TfmPackLabelDesigner::sbtToggleAllAppliedClick));
    connect(sbtToggleAllBatchNo, &QPushButton::clicked, this,
            guard(&TfmPackLabelDesigner::sbtToggleAllBatchNoClick));
    connect(sbtRmCheckedApplied, &QPushButton::clicked, this,
            guard(&TfmPackLabelDesigner::sbtRmCheckedAppliedClick));
    connect(sbtAddCheckedBatchNo, &QPushButton::clicked, this,
            guard(&TfmPackLabelDesigner::sbtAddCheckedBatchNoClick));
    connect(lfeBatchNoFilter, &QLineEdit::textChanged, this,
            guard(&TfmPackLabelDesigner::filterBatchNumbers));

    FormCreate();
}

TfmPackLabelDesigner::~TfmPackLabelDesigner() {
    // A read still running ends on its own; its watcher goes with the window.
    // Closed while OK waited for the batch list; a query still running ends on its own.
    if (okWaiting_)
        QApplication::restoreOverrideCursor();
    // The designer control points at the engine: it goes first.
    if (designer_)
        delete designer_->widget();
    designer_ = nullptr;
    engine_.reset();
}

void TfmPackLabelDesigner::FormCreate() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    const int w = s.width();
    const int h = s.height();
    setMinimumSize(1000, 700);
    setGeometry(s.x() + w * 5 / 100, s.y() + h * 5 / 100, qMax(1000, w * 90 / 100),
                qMax(700, h * 90 / 100));
    // Centred on the desktop, also when the minimum size wins over 90 % of a small screen.
    QRect frame = geometry();
    frame.moveCenter(s.center());
    move(frame.topLeft());
}

bool TfmPackLabelDesigner::EditTemplate(qint32 id) {
    FTemplateId = id;
    FCopyFromId = 0;
    return exec() == QDialog::Accepted;
}

qint32 TfmPackLabelDesigner::NewTemplate(qint32 copyFromId) {
    FTemplateId = 0;
    FCopyFromId = copyFromId;
    exec();
    return FTemplateId;
}

void TfmPackLabelDesigner::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first activation: run once, after the window is on screen.
    if (activationQueued_)
        return;
    activationQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        try {
            FormActivate();
        } catch (...) {
            error_report::showCurrent(this);
            showPreparationFailure(QStringLiteral("模板设计窗口没能准备好，只能取消。"));
            prepared_ = true;
        }
    });
}

// What the window reads from the template store while it opens.
struct StoredRows {
    QStringList groups;
    ColumnLimit groupLimit;
    ColumnLimit nameLimit;
    std::optional<PrintTemplate> row; // the template to edit or copy
    std::exception_ptr error;
};

bool TfmPackLabelDesigner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lfeBatchNoFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            error_report::guarded(this, [&] { filterBatchNumbers(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmPackLabelDesigner::FormActivate() {
    // A mill's store answers in tens of milliseconds and a connection takes as long to open:
    // the window's thread only starts the reading and builds the designer meanwhile, so it
    // keeps painting and taking input (the template is shown when it arrives, then the batch
    // list is read).
    rowsLoad_ = new QFutureWatcher<StoredRows>(this);
    connect(rowsLoad_, &QFutureWatcher<StoredRows>::finished, this, [this] {
        try {
            storedRowsArrived();
        } catch (...) {
            error_report::showCurrent(this);
            showPreparationFailure(QStringLiteral("模板设计窗口没能准备好，只能取消。"));
        }
        prepared_ = true;
    });
    const qint32 id = FTemplateId > 0 ? FTemplateId : FCopyFromId;
    // The connection is made, used and dropped on the worker thread.
    rowsLoad_->setFuture(QtConcurrent::run([s = settings::load(), id] {
        StoredRows r;
        try {
            TSmartDB db(s);
            db.LoadGroups(r.groups);
            r.groupLimit = db.columnLimit(QStringLiteral("pt_group"));
            r.nameLimit = db.columnLimit(QStringLiteral("pt_name"));
            if (id != 0)
                r.row = db.GetTemplate(id);
        } catch (...) {
            r.error = std::current_exception();
        }
        return r;
    }));

    engine_ = report_source::component().createEngine();
    designer_ = report_source::component().createDesigner(pnDesigner);
    pnDesigner->layout()->addWidget(designer_->widget());
    designer_->AttachEngine(engine_.get());
    designer_->SetCreationSetting(QString()); // the designer's defaults
    // A per-batch counter is previewed for the first batch item the template applies to.
    counterPreview_ = new CounterPreview(
        [this] {
            const QStringList items = check_lists::texts(chlbApplyTo);
            return items.isEmpty() ? QString() : items.first();
        },
        this);
    designer_->SetCounterPreview(counterPreview_);
    designer_->Activate();
}

void TfmPackLabelDesigner::storedRowsArrived() {
    const StoredRows r = rowsLoad_->result();
    rowsLoad_->deleteLater();
    rowsLoad_ = nullptr;
    // Closed meanwhile, or the designer could not be made: nothing to show the rows in.
    if (!isVisible() || preparationFailed_)
        return;
    if (r.error)
        std::rethrow_exception(r.error);
    finishPreparation(r);
}

void TfmPackLabelDesigner::finishPreparation(const StoredRows& r) {
    startLoadingBatchNumbers();
    const QString typed = cbxPTGroup->currentText();
    cbxPTGroup->clear();
    cbxPTGroup->addItems(r.groups);
    cbxPTGroup->setCurrentText(typed);
    // Typing stops where the column ends; a longer stored text still loads whole.
    limitInput(cbxPTGroup->lineEdit(), r.groupLimit, QStringLiteral("模板分组"));
    limitInput(edPTName, r.nameLimit, QStringLiteral("名称"));

    if (!loadTemplate(r.row)) {
        message_box::show(this, QStringLiteral("初始化模板失败"));
        QDialog::reject(); // nothing to lose: no question
        return;
    }
    loadedInputs_ = currentInputs();
}

TfmPackLabelDesigner::Inputs TfmPackLabelDesigner::currentInputs() const {
    return {cbxPTGroup->currentText(), edPTName->text(), chbProdVisible->isChecked(),
            check_lists::texts(chlbApplyTo),
            designer_ ? designer_->GetEditedEngine()->GetTemplateText() : QString()};
}

bool TfmPackLabelDesigner::isModified() const {
    if (!loadedInputs_ || preparationFailed_ || !designer_)
        return false;
    // A value still being typed in the designer is a change as well.
    return designer_->HasPendingEdit() || !(currentInputs() == *loadedInputs_);
}

void TfmPackLabelDesigner::reject() {
    if (isModified() && !message_box::askYesNo(this, QStringLiteral("放弃所做的修改？")))
        return;
    QDialog::reject();
}

// The list of all batch items, read on a worker thread.
struct BatchNumbers {
    QStringList items;
    std::exception_ptr error;
};

void TfmPackLabelDesigner::startLoadingBatchNumbers() {
    // The server reads, evaluates and sorts every technology row for this (a few hundred
    // milliseconds at a mill's 30,000): the window paints and takes typing meanwhile, the list
    // shows a note.
    for (QWidget* w : std::initializer_list<QWidget*>{chlbAllBatchNo, chbCheckAllBatchNo,
                                                      sbtToggleAllBatchNo, sbtAddCheckedBatchNo})
        w->setEnabled(false);
    chlbAllBatchNo->clear();
    auto* note = new QListWidgetItem(QStringLiteral("正在读取批号列表…"), chlbAllBatchNo);
    note->setFlags(Qt::NoItemFlags);

    batchLoad_ = new QFutureWatcher<BatchNumbers>(this);
    connect(batchLoad_, &QFutureWatcher<BatchNumbers>::finished, this,
            [this] { error_report::guarded(this, [&] { batchNumbersArrived(); }); });
    // The connection is made, used and dropped on the worker thread.
    batchLoad_->setFuture(QtConcurrent::run([s = settings::load()] {
        BatchNumbers r;
        try {
            TErpDB erp(s);
            erp.LoadBatchNumbers(r.items, true, false);
        } catch (...) {
            r.error = std::current_exception();
        }
        return r;
    }));
}

void TfmPackLabelDesigner::batchNumbersArrived() {
    const BatchNumbers r = batchLoad_->result();
    batchLoad_->deleteLater();
    batchLoad_ = nullptr;
    if (r.error) {
        // The rest of the window stays usable: the template can be stored without new items.
        chlbAllBatchNo->clear();
        auto* note =
            new QListWidgetItem(QStringLiteral("批号列表没能读出，不能添加批号"), chlbAllBatchNo);
        note->setFlags(Qt::NoItemFlags);
        const bool shown = isVisible();
        batchListShown(false);
        if (shown)
            error_report::guarded(this, [&] { std::rethrow_exception(r.error); });
        return;
    }
    allBatchNos_ = r.items;
    if (!isVisible()) {
        batchListShown(false); // the window was closed meanwhile
        return;
    }
    // What was typed into the filter meanwhile applies now.
    filterBatchNumbers();
}

void TfmPackLabelDesigner::showNextBatchNos() {
    showingBatchNos_ = true;
    // A mill's 26,000 items made at once held the window's thread for tens of milliseconds
    // (more on the first opening, while the heap grows): they come in pieces, one a turn of
    // the event loop, so the window paints and takes typing in between.
    constexpr qsizetype kPiece = 2000;
    const QStringList piece = batchNosToShow_.first(std::min(kPiece, batchNosToShow_.size()));
    batchNosToShow_.remove(0, piece.size());
    check_lists::append(chlbAllBatchNo, piece);
    if (batchNosToShow_.isEmpty()) {
        showingBatchNos_ = false;
        batchListShown(true);
        return;
    }
    QTimer::singleShot(0, this,
                       [this] { error_report::guarded(this, [&] { showNextBatchNos(); }); });
}

// The whole list is there (or could not be read): its tools work on all of it now, and an OK
// that waited for it goes on.
void TfmPackLabelDesigner::batchListShown(bool listed) {
    for (QWidget* w : std::initializer_list<QWidget*>{chbCheckAllBatchNo, sbtToggleAllBatchNo,
                                                      sbtAddCheckedBatchNo})
        w->setEnabled(listed && !preparationFailed_);
    if (listed)
        chlbAllBatchNoItemClick();
    const bool okWaiting = std::exchange(okWaiting_, false);
    if (okWaiting) {
        bbtOK->setEnabled(!preparationFailed_);
        QApplication::restoreOverrideCursor();
    }
    if (okWaiting && !preparationFailed_ && isVisible())
        bbtOKClick();
}

void TfmPackLabelDesigner::showPreparationFailure(const QString& why) {
    // Nothing here could be stored: leave only Cancel.
    preparationFailed_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{
             cbxPTGroup, edPTName, chbProdVisible, chlbApplyTo, chbCheckAllApplied,
             sbtToggleAllApplied, sbtRmCheckedApplied, lfeBatchNoFilter, chlbAllBatchNo,
             chbCheckAllBatchNo, sbtToggleAllBatchNo, sbtAddCheckedBatchNo, bbtOK})
        w->setEnabled(false);
    if (designer_) {
        delete designer_->widget();
        designer_ = nullptr;
    }
    auto* note = new QLabel(why, pnDesigner);
    note->setObjectName(QStringLiteral("preparationFailedNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    pnDesigner->layout()->addWidget(note);
    bbtCancel->setDefault(true);
    bbtCancel->setFocus();
}

bool TfmPackLabelDesigner::loadTemplate(const std::optional<PrintTemplate>& row) {
    if (FTemplateId > 0)
        return loadStoredTemplate(FTemplateId, row);
    if (FCopyFromId != 0)
        return loadStoredTemplate(FCopyFromId, row);
    cbxPTGroup->setCurrentText(QString());
    edPTName->clear();
    chbProdVisible->setChecked(false);
    chlbApplyTo->clear();
    engine_->ClearTemplate();
    designer_->ReloadDesigner();
    FTemplateId = 0;
    chbProdVisibleClick();
    return true;
}

bool TfmPackLabelDesigner::loadStoredTemplate(qint32 id, const std::optional<PrintTemplate>& row) {
    if (!row) {
        message_box::show(
            this, QStringLiteral("没能加载指定的模板(ID=%1)，可能被其他人删除了 :(").arg(id));
        chbProdVisibleClick();
        return false;
    }
    if (id == FTemplateId)
        loaded_ = *row; // what a save compares the stored row against
    cbxPTGroup->setCurrentText(row->pt_group);
    QString name = row->pt_name;
    if (id == FCopyFromId)
        name += QStringLiteral("副本");
    edPTName->setText(name);
    chbProdVisible->setChecked(row->is_visible);
    check_lists::fill(chlbApplyTo, parseApplyTo(row->apply_to));
    // A stored text the component cannot read must not open as an empty design that OK would
    // then store over it.
    if (!row->pt_content.isValidUtf8() ||
        !engine_->LoadTemplateText(QString::fromUtf8(row->pt_content))) {
        const QString why = row->pt_content.isValidUtf8() ? engine_->LastError()
                                                          : QStringLiteral("内容不是 UTF-8 文本");
        message_box::show(
            this, QStringLiteral("模板(ID=%1)的内容无法读取，不能修改：%2").arg(id).arg(why));
        return false;
    }
    designer_->ReloadDesigner();
    chbProdVisibleClick();
    return true;
}

void TfmPackLabelDesigner::chbProdVisibleClick() {
    QPalette p = chbProdVisible->palette();
    p.setColor(QPalette::WindowText,
               chbProdVisible->isChecked() ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00));
    chbProdVisible->setPalette(p);
}

void TfmPackLabelDesigner::chbCheckAllAppliedClick() {
    check_lists::setAll(chlbApplyTo, chbCheckAllApplied->checkState());
}

void TfmPackLabelDesigner::chbCheckAllBatchNoClick() {
    check_lists::setAll(chlbAllBatchNo, chbCheckAllBatchNo->checkState());
}

void TfmPackLabelDesigner::chlbApplyToItemClick() {
    chbCheckAllApplied->setCheckState(check_lists::summary(chlbApplyTo));
}

void TfmPackLabelDesigner::chlbAllBatchNoItemClick() {
    chbCheckAllBatchNo->setCheckState(check_lists::summary(chlbAllBatchNo));
}

void TfmPackLabelDesigner::sbtToggleAllAppliedClick() {
    check_lists::toggleAll(chlbApplyTo);
    chlbApplyToItemClick();
}

void TfmPackLabelDesigner::sbtToggleAllBatchNoClick() {
    check_lists::toggleAll(chlbAllBatchNo);
    chlbAllBatchNoItemClick();
}

void TfmPackLabelDesigner::sbtRmCheckedAppliedClick() {
    check_lists::removeChecked(chlbApplyTo);
    chlbApplyToItemClick();
}

void TfmPackLabelDesigner::sbtAddCheckedBatchNoClick() {
    const QStringList added =
        check_lists::addMissing(chlbApplyTo, check_lists::checkedTexts(chlbAllBatchNo));
    showStatus(added.isEmpty() ? QStringLiteral("没有新的批号可添加")
                               : QStringLiteral("已添加 %1 个批号").arg(added.size()));
}

void TfmPackLabelDesigner::showStatus(const QString& text) {
    lbStatus->setText(text);
}

void TfmPackLabelDesigner::filterBatchNumbers() {
    if (batchLoad_)
        return; // applied when the list arrives
    // The tools wait for the whole list; a piece already due goes on with the new filter.
    for (QWidget* w : std::initializer_list<QWidget*>{chbCheckAllBatchNo, sbtToggleAllBatchNo,
                                                      sbtAddCheckedBatchNo})
        w->setEnabled(false);
    chlbAllBatchNo->setEnabled(!preparationFailed_);
    check_lists::fill(chlbAllBatchNo, {});
    batchNosToShow_ = check_lists::filtered(allBatchNos_, lfeBatchNoFilter->text());
    if (!showingBatchNos_)
        showNextBatchNos();
}

void TfmPackLabelDesigner::bbtOKClick() {
    // Before the template is there, nothing of it could be stored.
    if (!designer_ || !engine_ || !loadedInputs_)
        return;
    if (isLoadingBatches()) {
        // Saved as soon as the batch list is there.
        if (!okWaiting_) {
            okWaiting_ = true;
            bbtOK->setEnabled(false);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        return;
    }
    // The window closes only when the template was stored (or the update found nothing to
    // change); any error keeps it open with the design and every input.
    saveTemplate();
}

} // namespace tessmark
