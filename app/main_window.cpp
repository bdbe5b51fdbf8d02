// The frame of the main window: its controls, creation, first activation and end, and the
// handlers that hand the browser's and the settings menu's work to them.
#include "main_window.h"

#include "batch_lookup.h"
#include "build_info.h"
#include "command_line.h"
#include "connection_dialog.h"
#include "error_report.h"
#include "message_box.h"
#include "pack_label_designer.h"
#include "report_source.h"
#include "settings_menu.h"
#include "template_browser.h"
#include "viewer_journal.h"
#include "warm_up.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessmark {

namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kSilver(0xC0, 0xC0, 0xC0);

QWidget* panel(const char* name, QWidget* parent = nullptr) {
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

void fillBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The command icons (resources/icons/breeze), the same set and size as the report
// component's.
QIcon commandIcon(const char* name) {
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}
constexpr QSize kIconSize(22, 22);

// The window's place and the group last chosen, beside the settings file (no secrets in it).
QSettings savedWindowState() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevant"),
                     QStringLiteral("Tessmark-window"));
}

QToolButton* speedButton(const QString& text, const char* name, const char* icon) {
    auto* b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setIcon(commandIcon(icon));
    b->setIconSize(kIconSize);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setFixedWidth(75);
    return b;
}

} // namespace

TfmMain::TfmMain(const QStringList& args, QWidget* parent)
    : QWidget(parent)
    , args_(args) {
    setObjectName(QStringLiteral("fmMain"));
    buildControls();
    FormCreate();
}

TfmMain::~TfmMain() {
    FormDestroy();
}

void TfmMain::buildControls() {
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    resize(1150, 631);
    setMinimumSize(900, 500);

    // Left: group choice, template list, commands.
    pnTemplates = panel("pnTemplates");
    pnTemplates->setFixedWidth(307);
    auto* panel2 = panel("Panel2");
    panel2->setFixedHeight(50);
    auto* label1 = new QLabel(QStringLiteral("模板分组"));
    label1->setObjectName(QStringLiteral("Label1"));
    cbxTemplateGroup = new QComboBox;
    cbxTemplateGroup->setObjectName(QStringLiteral("cbxTemplateGroup"));
    cbxTemplateGroup->setEditable(false);
    auto* panel2Layout = new QHBoxLayout(panel2);
    panel2Layout->setContentsMargins(8, 6, 8, 6);
    panel2Layout->addWidget(label1);
    panel2Layout->addWidget(cbxTemplateGroup, 1);

    lbxTemplateList = new QListWidget;
    lbxTemplateList->setObjectName(QStringLiteral("lbxTemplateList"));
    lbxTemplateList->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxTemplateList->setStyleSheet(QStringLiteral(
        "QListWidget#lbxTemplateList { background: #333333; color: silver; font-size: 16px; }"
        "QListWidget#lbxTemplateList::item { padding: 3px 6px; }"
        "QListWidget#lbxTemplateList::item:selected { background: #3a6ea5; color: white; }"));

    auto* panel3 = panel("Panel3");
    panel3->setFixedHeight(50);
    sbtNewPT = speedButton(QStringLiteral("新增"), "sbtNewPT", "document-new");
    sbtEditPT = speedButton(QStringLiteral("修改"), "sbtEditPT", "document-edit");
    sbtCopyPT = speedButton(QStringLiteral("复制"), "sbtCopyPT", "edit-copy");
    sbtDelPT = speedButton(QStringLiteral("删除"), "sbtDelPT", "edit-delete");
    sbtDelPT->setMinimumWidth(75);
    sbtDelPT->setMaximumWidth(QWIDGETSIZE_MAX);
    sbtDelPT->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* panel3Layout = new QHBoxLayout(panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);
    panel3Layout->setSpacing(0);
    for (QToolButton* b : {sbtNewPT, sbtEditPT, sbtCopyPT, sbtDelPT})
        panel3Layout->addWidget(b);

    auto* templatesLayout = new QVBoxLayout(pnTemplates);
    templatesLayout->setContentsMargins(0, 0, 0, 0);
    templatesLayout->setSpacing(0);
    templatesLayout->addWidget(panel2);
    templatesLayout->addWidget(lbxTemplateList, 1);
    // Filled in once the browser exists (below).
    auto* lookupSlot = new QVBoxLayout;
    lookupSlot->setContentsMargins(0, 0, 0, 0);
    templatesLayout->addLayout(lookupSlot);
    templatesLayout->addWidget(panel3);

    // Right: title bar, preview, apply-to list and visibility.
    pnPreviewArea = panel("pnPreviewArea");
    auto* panel1 = panel("Panel1");
    panel1->setFixedHeight(34);
    fillBackground(panel1, kSkyBlue);
    lbPTName = new QLabel(QStringLiteral("无模板"));
    lbPTName->setObjectName(QStringLiteral("lbPTName"));
    lbPTName->setAlignment(Qt::AlignCenter);
    fillBackground(lbPTName, kSkyBlue);
    QFont titleFont = lbPTName->font();
    titleFont.setBold(true);
    lbPTName->setFont(titleFont);
    sbtSettings = new QToolButton;
    sbtSettings->setObjectName(QStringLiteral("sbtSettings"));
    sbtSettings->setIcon(commandIcon("configure"));
    sbtSettings->setIconSize(kIconSize);
    sbtSettings->setFixedSize(37, 34);
    sbtSettings->setAutoRaise(true);
    auto* panel1Layout = new QHBoxLayout(panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);
    panel1Layout->setSpacing(0);
    panel1Layout->addWidget(lbPTName, 1);
    panel1Layout->addWidget(sbtSettings);

    auto* panel4 = panel("Panel4");
    panel4->setFixedWidth(200);
    auto* label2 = new QLabel(QStringLiteral("应用到如下 批号@捻向"));
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setAlignment(Qt::AlignCenter);
    label2->setContentsMargins(0, 4, 0, 4);
    lbxApplyTo = new QListWidget;
    lbxApplyTo->setObjectName(QStringLiteral("lbxApplyTo"));
    lbxApplyTo->setFrameShape(QFrame::NoFrame);
    lbxApplyTo->setSelectionMode(QAbstractItemView::NoSelection);
    lbxApplyTo->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = lbxApplyTo->palette();
        p.setColor(QPalette::Base, kSilver);
        lbxApplyTo->setPalette(p);
    }
    lbPTVisibility = new QLabel(QStringLiteral("生产可见"));
    lbPTVisibility->setObjectName(QStringLiteral("lbPTVisibility"));
    lbPTVisibility->setAlignment(Qt::AlignCenter);
    lbPTVisibility->setFixedHeight(24);
    lbPTVisibility->setAutoFillBackground(true);
    auto* panel4Layout = new QVBoxLayout(panel4);
    panel4Layout->setContentsMargins(0, 0, 0, 0);
    panel4Layout->setSpacing(0);
    panel4Layout->addWidget(label2);
    panel4Layout->addWidget(lbxApplyTo, 1);
    panel4Layout->addWidget(lbPTVisibility);

    // The viewer fills this slot once it exists.
    viewerSlot = panel("viewerSlot");
    viewerSlotLayout = new QVBoxLayout(viewerSlot);
    viewerSlotLayout->setContentsMargins(0, 0, 0, 0);
    auto* viewerRow = new QHBoxLayout;
    viewerRow->setContentsMargins(0, 0, 0, 0);
    viewerRow->setSpacing(0);
    viewerRow->addWidget(viewerSlot, 1);
    viewerRow->addWidget(panel4);
    auto* previewLayout = new QVBoxLayout(pnPreviewArea);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    previewLayout->addWidget(panel1);
    previewLayout->addLayout(viewerRow, 1);

    pb = new QProgressBar;
    pb->setObjectName(QStringLiteral("pb"));
    pb->setRange(0, 100);
    pb->setValue(0);
    pb->setTextVisible(false);
    pb->setFixedHeight(12);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(pnTemplates);
    body->addWidget(pnPreviewArea, 1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(body, 1);
    root->addWidget(pb);

    // The settings menu, opened only from sbtSettings.
    menu = new SettingsMenu(this, sbtSettings, args_, [this](int p) { ShowFileProgress(p); });
    tmFlash = new QTimer(this);
    tmFlash->setObjectName(QStringLiteral("tmFlash"));
    tmFlash->setInterval(500);

    // Every handler runs under the general error report: an error ends the handler only.
    const auto guard = [this](auto handler) {
        return [this, handler] { error_report::guarded(this, [&] { (this->*handler)(); }); };
    };
    connect(sbtSettings, &QToolButton::clicked, this, guard(&TfmMain::sbtSettingsClick));
    connect(cbxTemplateGroup, &QComboBox::activated, this, guard(&TfmMain::cbxTemplateGroupSelect));
    // Selections made by the program happen with the list's signals blocked, so only the
    // user's changes arrive here.
    connect(lbxTemplateList, &QListWidget::itemSelectionChanged, this,
            [this] { error_report::guarded(this, [&] { lbxTemplateListSelectionChange(true); }); });
    connect(sbtNewPT, &QToolButton::clicked, this, guard(&TfmMain::sbtNewPTClick));
    connect(sbtEditPT, &QToolButton::clicked, this, guard(&TfmMain::sbtEditPTClick));
    connect(sbtCopyPT, &QToolButton::clicked, this, guard(&TfmMain::sbtCopyPTClick));
    connect(sbtDelPT, &QToolButton::clicked, this, guard(&TfmMain::sbtDelPTClick));
    // Double-click or Enter on a template: 修改, when editing it is allowed.
    connect(lbxTemplateList, &QListWidget::itemDoubleClicked, this,
            guard(&TfmMain::templateActivated));
    lbxTemplateList->installEventFilter(this);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(refresh, &QShortcut::activated, this,
            [this] { error_report::guarded(this, [&] { refreshTemplates(false); }); });
    connect(tmFlash, &QTimer::timeout, this, guard(&TfmMain::tmFlashTimer));
    connect(menu->tmNewVer, &QTimer::timeout, this, guard(&TfmMain::tmNewVerTimer));
    connect(menu->miCheckNewVer, &QAction::triggered, this, guard(&TfmMain::miCheckNewVerClick));
    connect(menu->miUploadSelf, &QAction::triggered, this, guard(&TfmMain::miUploadSelfClick));
    connect(menu->miUploadReportCtl, &QAction::triggered, this,
            guard(&TfmMain::miUploadReportCtlClick));
    connect(menu->miSimpleInstall, &QAction::triggered, this,
            guard(&TfmMain::miSimpleInstallClick));
    connect(menu->connectionSettingsAction, &QAction::triggered, this,
            guard(&TfmMain::editConnectionSettings));
    connect(menu->printerProfilesAction, &QAction::triggered, this,
            guard(&TfmMain::showPrinterProfiles));
    buildHistoryMenu();
    connect(historyAction, &QAction::triggered, this, guard(&TfmMain::showHistory));
    connect(deletedTemplatesAction, &QAction::triggered, this,
            guard(&TfmMain::showDeletedTemplates));
    connect(menu->printJournalAction, &QAction::triggered, this,
            [this] { error_report::guarded(this, [&] { showPrintJournal(0); }); });
    connect(templateJournalAction, &QAction::triggered, this, [this] {
        error_report::guarded(this, [&] {
            if (const qint32 id = browser->selectedTemplateId())
                showPrintJournal(id);
        });
    });

    browser = new TemplateBrowser(this,
                                  {cbxTemplateGroup, lbxTemplateList, lbPTName, lbxApplyTo,
                                   lbPTVisibility, sbtEditPT, sbtDelPT, tmFlash},
                                  hasOption(args_, QStringLiteral("admin")));
    viewerJournal = std::make_unique<ViewerJournal>([this] { return browser->shownTemplate(); });
    lookupSlot->addWidget(
        new BatchLookup([this](const BatchItem& item) { return browser->resolveBatch(item); },
                        [this](qint32 id) { browser->ReloadAndSelect(id); }));
}

void TfmMain::FormCreate() {
    setWindowTitle(
        QStringLiteral("%1 [%2版，构建时间 %3]")
            .arg(QStringLiteral("Tessmark"), QLatin1String(BuildTarget), QLatin1String(BuildTime)));
    appSettings = settings::load();
    {
        const QSettings state = savedWindowState();
        restoreGeometry(state.value(QStringLiteral("main/geometry")).toByteArray());
        browser->setPreferredGroup(state.value(QStringLiteral("main/group")).toString());
    }
    // The template connection (not connected yet) and the empty cache; the file-server store,
    // refreshing in the background from now on.
    browser->useSettings(appSettings);
    menu->useSettings(appSettings);
    menu->applyMenuRules();
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first activation, once the window is on screen; later ones change nothing.
    if (activationQueued_)
        return;
    activationQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        error_report::guarded(this, [&] { FormActivate(); });
        activated_ = true;
    });
}

void TfmMain::FormActivate() {
    try {
        CreateReportObjects();
    } catch (...) {
        message_box::show(this,
                          QStringLiteral("这台电脑可能没有正确安装报表设计需要的控件，现在安装"));
        if (!InstallReportControl()) {
            close();
            return;
        }
        CreateReportObjects();
    }
    browser->viewer()->SetupViewerCommands();
    browser->setCurrentTemplateId(0);
    if (!reloadTemplatesOrAskConnection()) {
        close();
        return;
    }
    menu->tmNewVer->start();
    warm_up::start();
}

void TfmMain::CreateReportObjects() {
    IReportComponent& component = report_source::component();
    std::unique_ptr<IReportEngine> engine = component.createEngine();
    IPrintViewer* viewer = component.createViewer(viewerSlot);
    // Both or neither: nothing may go on with half a component.
    browser->setReportObjects(std::move(engine), viewer);
    try {
        viewerSlotLayout->addWidget(viewer->widget());
        viewer->AttachEngine(browser->engine());
        viewer->SetPrintJournal(viewerJournal.get());
        viewer->SetCreationSetting(QStringLiteral("fit")); // the whole label in view
        viewer->Activate();
    } catch (...) {
        DestroyReportObjects();
        throw;
    }
}

void TfmMain::DestroyReportObjects() {
    browser->clearReportObjects();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    saveWindowState();
    QWidget::closeEvent(event);
}

void TfmMain::saveWindowState() {
    QSettings state = savedWindowState();
    state.setValue(QStringLiteral("main/geometry"), saveGeometry());
    if (activated_ && !browser->currentGroup().isEmpty())
        state.setValue(QStringLiteral("main/group"), browser->currentGroup());
}

bool TfmMain::event(QEvent* event) {
    // Back in the window: copies, renames and deletions made meanwhile (also in another
    // instance) show at once. Not while a dialog of ours is open, and not before the first
    // activation has read the list.
    if (event->type() == QEvent::WindowActivate && activated_ && browser->hasReportObjects() &&
        !QApplication::activeModalWidget())
        QTimer::singleShot(0, this, [this] { refreshTemplates(true); });
    return QWidget::event(event);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbxTemplateList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            error_report::guarded(this, [&] { templateActivated(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfmMain::refreshTemplates(bool quiet) {
    if (!browser->hasReportObjects())
        return;
    if (!quiet) {
        browser->refresh();
        return;
    }
    try {
        browser->refresh();
    } catch (const DbError&) {
        // Activation comes often (every closed message box too): a server that does not
        // answer now keeps the list as it was, and F5 or the next command says why.
    }
}

void TfmMain::templateActivated() {
    if (sbtEditPT->isEnabled() && browser->selectedTemplateId() != 0)
        sbtEditPTClick();
}

void TfmMain::FormDestroy() {
    tmFlash->stop();
    menu->stop(); // the file-server store stops and waits for its worker
    DestroyReportObjects();
}

qint32 TfmMain::currentTemplateId() const {
    return browser->currentTemplateId();
}

bool TfmMain::versionListSeen() const {
    return menu->versionListSeen();
}

void TfmMain::sbtSettingsClick() {
    menu->popup();
}

void TfmMain::ReloadTemplates() {
    browser->ReloadTemplates();
}

void TfmMain::cbxTemplateGroupSelect() {
    browser->FillTemplateList();
}

void TfmMain::lbxTemplateListSelectionChange(bool user) {
    if (user)
        browser->selectionChanged();
}

void TfmMain::sbtNewPTClick() {
    TfmPackLabelDesigner designer(this);
    const qint32 id = designer.NewTemplate(0);
    if (id > 0)
        browser->ReloadAndSelect(id);
}

void TfmMain::sbtEditPTClick() {
    const qint32 id = browser->currentTemplateId();
    if (id == 0)
        return;
    TfmPackLabelDesigner designer(this);
    if (designer.EditTemplate(id))
        browser->ReloadAndSelect(designer.storedTemplateId()); // the template, or its copy
}

void TfmMain::sbtCopyPTClick() {
    const qint32 id = browser->currentTemplateId();
    if (id == 0)
        return;
    TfmPackLabelDesigner designer(this);
    const qint32 copy = designer.NewTemplate(id);
    if (copy > 0)
        browser->ReloadAndSelect(copy);
}

void TfmMain::sbtDelPTClick() {
    browser->deleteSelected();
}

void TfmMain::tmFlashTimer() {
    browser->flashVisibility();
}

void TfmMain::tmNewVerTimer() {
    menu->tmNewVerTimer();
}

void TfmMain::miCheckNewVerClick() {
    menu->CheckNewVersion(false);
}

void TfmMain::ShowFileProgress(int position) {
    // Transfers block the UI thread: paint the bar now so it moves meanwhile.
    pb->setValue(position < 0 ? 0 : position);
    pb->repaint();
}

void TfmMain::miUploadSelfClick() {
    menu->uploadNewVersion();
}

void TfmMain::miUploadReportCtlClick() {
    menu->uploadReportInstaller();
}

void TfmMain::miSimpleInstallClick() {
    menu->installCopy();
}

bool TfmMain::InstallReportControl() {
    return menu->InstallReportControl();
}

bool TfmMain::reloadTemplatesOrAskConnection() {
    for (;;) {
        try {
            ReloadTemplates();
            return true;
        } catch (const DbError& e) {
            // Only what other settings can mend is offered here; the rest is a plain error.
            if (!error_report::isConnectionFailure(e))
                throw;
            ConnectionDialog dialog(ConnectionDialog::Purpose::Retry,
                                    ConnectionDialog::problemText(e), this);
            if (!dialog.editSettings())
                return false;
            applySettings();
        }
    }
}

void TfmMain::applySettings() {
    appSettings = settings::load();
    browser->useSettings(appSettings);
    menu->useSettings(appSettings);
}

// The report component prints, so it keeps the printer profiles and their dialog.
void TfmMain::showPrinterProfiles() {
    report_source::component().ShowPrinterProfiles(this);
}

void TfmMain::editConnectionSettings() {
    ConnectionDialog dialog(ConnectionDialog::Purpose::Menu, QString(), this);
    if (!dialog.editSettings())
        return;
    applySettings();
    // The list comes from the server now set; without a viewer there is nothing to show it in.
    if (browser->hasReportObjects() && !reloadTemplatesOrAskConnection())
        close();
}

} // namespace tessmark
