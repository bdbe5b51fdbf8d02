#include "label_designer.h"

#include "clipboard.h"
#include "core/layout.h"
#include "core/values.h"
#include "edit_ops.h"
#include "engine/report_engine_impl.h"
#include "label_setup.h"
#include "object_list.h"
#include "parameters_panel.h"
#include "property_panel.h"
#include "ruler.h"
#include "viewer/command_icon.h"
#include "viewer/page_view.h"
#include "viewer/printed_view.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <stdexcept>

namespace tessreport {

LabelDesigner::LabelDesigner(QWidget* parent)
    : QWidget(parent)
    , view(new DesignCanvas(&doc))
    , props(new PropertyPanel(&doc))
    , objects(new ObjectList(&doc))
    , params(new ParametersPanel(&doc))
    , setup(new LabelSetup(&doc))
    , previewView(new PageView)
    , previewScroll(new QScrollArea)
    , printedView(new PrintedView)
    , centre(new QTabWidget)
    , sidePages(new QTabWidget)
    , mainBar(new QToolBar)
    , toolbox(new QToolBar)
    , fieldMenu(new QMenu(this))
    , gridStep(new QDoubleSpinBox)
    , positionLabel(new QLabel)
    , zoomLabel(new QLabel)
    , selectionLabel(new QLabel)
    , messageLabel(new QLabel)
    , outsideNote(new QLabel) {
    view->setObjectName(QStringLiteral("canvas"));
    objects->setObjectName(QStringLiteral("objectList"));
    params->table()->setObjectName(QStringLiteral("parameters.table"));
    centre->setObjectName(QStringLiteral("pages"));
    sidePages->setObjectName(QStringLiteral("sidePanels"));
    chooseImageFile = [](QWidget* w) {
        return QFileDialog::getOpenFileName(w, tr("插入图片"), QString(),
                                            tr("图片 (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"));
    };
    props->chooseImageFile = [this](QWidget* w) { return chooseImageFile(w); };
    props->problemsOf = [this](ObjectId id) {
        QStringList reasons;
        if (const ObjectItem* it = view->item(id))
            for (const Problem& p : it->problems())
                reasons << p.reason;
        return reasons;
    };
    buildActions();
    buildLayout();

    connect(&doc, &DesignDocument::changed, this, [this] {
        updateActions();
        noteObjectsOutside();
        if (centre->currentIndex() == 1)
            refreshPreview();
    });
    connect(&doc, &DesignDocument::selectionChanged, this, &LabelDesigner::updateActions);
    connect(doc.undoStack(), &QUndoStack::cleanChanged, this, &LabelDesigner::updateActions);
    // Paste is offered only while the clipboard holds objects, whoever put them there. Asked
    // when the clipboard changes, not at every selection change: another program's clipboard
    // answers through a round trip.
    const auto readClipboard = [this] {
        clipboardHasObjects = clipboard::holdsObjects(QApplication::clipboard()->mimeData());
        updateActions();
    };
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, readClipboard);
    readClipboard();
    connect(view, &DesignCanvas::cursorMoved, this, [this](QPointF mm) {
        positionLabel->setText(
            tr("X %1 毫米  Y %2 毫米").arg(mm.x(), 0, 'f', 2).arg(mm.y(), 0, 'f', 2));
    });
    connect(view, &DesignCanvas::zoomChanged, this,
            [this](double z) { zoomLabel->setText(tr("缩放 %1%").arg(std::lround(z * 100))); });
    connect(view, &DesignCanvas::message, this, &LabelDesigner::showMessage);
    connect(centre, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1)
            refreshPreview();
    });
    zoomLabel->setText(tr("缩放 %1%").arg(std::lround(view->zoom() * 100)));
    updateActions();
}

LabelDesigner::~LabelDesigner() {
    // The engine may already be gone (hosts free it first or last), so it is not touched here.
    // The panels go before the document they show, with nothing left to signal them.
    doc.disconnect();
    doc.undoStack()->disconnect();
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

QAction* LabelDesigner::makeAction(const QString& name, const QString& text,
                                   const QKeySequence& key, const QString& tip,
                                   std::function<void()> f) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // Two designer windows, or the host's own fields, never fight over a shortcut.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    a->setToolTip(key.isEmpty()
                      ? tip
                      : QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
    a->setStatusTip(tip);
    connect(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
    addAction(a);
    actions.insert(name, a);
    return a;
}

void LabelDesigner::buildActions() {
    QAction* undo = doc.undoStack()->createUndoAction(this, tr("撤销"));
    undo->setObjectName(QStringLiteral("undo"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    undo->setToolTip(tr("撤销上一步 (Ctrl+Z)"));
    addAction(undo);
    actions.insert(QStringLiteral("undo"), undo);
    QAction* redo = doc.undoStack()->createRedoAction(this, tr("重做"));
    redo->setObjectName(QStringLiteral("redo"));
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcuts(redoKeys);
    redo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    redo->setToolTip(tr("重做 (Ctrl+Y)"));
    addAction(redo);
    actions.insert(QStringLiteral("redo"), redo);

    makeAction("cut", tr("剪切"), QKeySequence::Cut, tr("剪切所选对象"),
               [this] { cutSelection(); });
    makeAction("copy", tr("复制"), QKeySequence::Copy, tr("复制所选对象，可粘贴到其他设计窗口"),
               [this] { copySelection(); });
    makeAction("paste", tr("粘贴"), QKeySequence::Paste, tr("粘贴对象"), [this] { paste(); });
    makeAction("duplicate", tr("再制"), QKeySequence(Qt::CTRL | Qt::Key_D), tr("复制一份所选对象"),
               [this] { duplicateSelection(); });
    makeAction("delete", tr("删除"), QKeySequence::Delete, tr("删除所选对象"),
               [this] { deleteSelection(); });
    makeAction("selectAll", tr("全选"), QKeySequence::SelectAll, tr("选中全部对象"),
               [this] { selectAll(); });

    makeAction("zoomIn", tr("放大"), QKeySequence::ZoomIn, tr("放大（也可 Ctrl+滚轮）"),
               [this] { view->zoomIn(); });
    makeAction("zoomOut", tr("缩小"), QKeySequence::ZoomOut, tr("缩小（也可 Ctrl+滚轮）"),
               [this] { view->zoomOut(); });
    makeAction("zoomFit", tr("适合窗口"), QKeySequence(Qt::CTRL | Qt::Key_0),
               tr("整张标签放进窗口"), [this] { view->zoomFit(); });
    makeAction("zoomActual", tr("实际大小"), QKeySequence(Qt::CTRL | Qt::Key_1),
               tr("100%：屏幕上的毫米即真实毫米"), [this] { view->setZoom(1.0); });
    QAction* grid = makeAction("grid", tr("网格"), QKeySequence(Qt::CTRL | Qt::Key_Apostrophe),
                               tr("显示网格"), [] {});
    grid->setCheckable(true);
    grid->setChecked(view->gridVisible());
    connect(grid, &QAction::toggled, view, &DesignCanvas::setGridVisible);
    QAction* snap =
        makeAction("snap", tr("吸附"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Apostrophe),
                   tr("移动和缩放时吸附到网格与其他对象（按住 Alt 临时不吸附）"), [] {});
    snap->setCheckable(true);
    snap->setChecked(view->snapSettings().grid);
    connect(snap, &QAction::toggled, this, [this](bool on) {
        SnapSettings s = view->snapSettings();
        s.grid = on;
        s.objects = on;
        view->setSnapSettings(s);
    });

    using A = edits::Align;
    makeAction("alignLeft", tr("左对齐"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left),
               tr("对齐到第一个选中对象的左边（只选一个时对齐标签）"),
               [this] { alignSelection(A::Left); });
    makeAction("alignHCenter", tr("水平居中"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H),
               tr("水平居中对齐"), [this] { alignSelection(A::HCenter); });
    makeAction("alignRight", tr("右对齐"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right),
               tr("右对齐"), [this] { alignSelection(A::Right); });
    makeAction("alignTop", tr("顶端对齐"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up),
               tr("顶端对齐"), [this] { alignSelection(A::Top); });
    makeAction("alignVCenter", tr("垂直居中"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M),
               tr("垂直居中对齐"), [this] { alignSelection(A::VCenter); });
    makeAction("alignBottom", tr("底端对齐"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down),
               tr("底端对齐"), [this] { alignSelection(A::Bottom); });
    makeAction("distributeH", tr("水平等距"), QKeySequence(), tr("三个以上对象水平等间距"),
               [this] { distributeSelection(Qt::Horizontal); });
    makeAction("distributeV", tr("垂直等距"), QKeySequence(), tr("三个以上对象垂直等间距"),
               [this] { distributeSelection(Qt::Vertical); });
    makeAction("sameWidth", tr("同宽"), QKeySequence(), tr("与第一个选中对象同宽"),
               [this] { sameSizeSelection(Qt::Horizontal); });
    makeAction("sameHeight", tr("同高"), QKeySequence(), tr("与第一个选中对象同高"),
               [this] { sameSizeSelection(Qt::Vertical); });
    using Z = edits::ZMove;
    makeAction("forward", tr("上移一层"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
               tr("上移一层"), [this] { reorderSelection(Z::Forward); });
    makeAction("backward", tr("下移一层"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
               tr("下移一层"), [this] { reorderSelection(Z::Backward); });
    makeAction("toFront", tr("置于顶层"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight),
               tr("置于顶层"), [this] { reorderSelection(Z::ToFront); });
    makeAction("toBack", tr("置于底层"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft),
               tr("置于底层"), [this] { reorderSelection(Z::ToBack); });
    makeAction("rotate", tr("旋转 90°"), QKeySequence(Qt::CTRL | Qt::Key_R), tr("顺时针旋转 90°"),
               [this] { rotateSelection(); });
    makeAction("lock", tr("锁定"), QKeySequence(Qt::CTRL | Qt::Key_L),
               tr("锁定/解锁：锁定的对象不能移动、缩放或删除"), [this] { toggleLock(); });
    makeAction("editText", tr("编辑文字"), QKeySequence(Qt::Key_F2), tr("在画布上直接编辑文字"),
               [this] {
                   if (doc.selection().size() == 1)
                       view->beginTextEdit(doc.selection().front());
               });

    buildTools();

    const std::pair<const char*, const char*> icons[] = {
        {"undo", "edit-undo"},
        {"redo", "edit-redo"},
        {"cut", "edit-cut"},
        {"copy", "edit-copy"},
        {"paste", "edit-paste"},
        {"duplicate", "edit-clone"},
        {"delete", "edit-delete"},
        {"selectAll", "edit-select-all"},
        {"zoomIn", "zoom-in"},
        {"zoomOut", "zoom-out"},
        {"zoomFit", "zoom-fit-best"},
        {"zoomActual", "zoom-original"},
        {"grid", "view-grid"},
        {"snap", "snap"},
        {"alignLeft", "align-horizontal-left"},
        {"alignHCenter", "align-horizontal-center"},
        {"alignRight", "align-horizontal-right"},
        {"alignTop", "align-vertical-top"},
        {"alignVCenter", "align-vertical-center"},
        {"alignBottom", "align-vertical-bottom"},
        {"distributeH", "distribute-horizontal"},
        {"distributeV", "distribute-vertical"},
        {"forward", "object-order-raise"},
        {"backward", "object-order-lower"},
        {"toFront", "object-order-front"},
        {"toBack", "object-order-back"},
        {"rotate", "object-rotate-right"},
        {"lock", "object-locked"},
        {"editText", "document-edit"},
    };
    for (const auto& [name, icon] : icons)
        action(QLatin1String(name))->setIcon(commandIcon(icon));
}

void LabelDesigner::buildLayout() {
    const char* barActions[] = {"undo",       "redo",   "|",    "cut",     "copy",   "paste",
                                "duplicate",  "delete", "|",    "zoomOut", "zoomIn", "zoomFit",
                                "zoomActual", "|",      "grid", "snap"};
    mainBar->setIconSize(kCommandIconSize);
    for (const char* n : barActions) {
        if (QLatin1String(n) == QLatin1String("|"))
            mainBar->addSeparator();
        else
            mainBar->addAction(action(QLatin1String(n)));
    }
    gridStep->setRange(0.1, 50);
    gridStep->setDecimals(1);
    gridStep->setSingleStep(0.5);
    gridStep->setValue(view->snapSettings().gridStep);
    gridStep->setSuffix(tr(" 毫米"));
    gridStep->setObjectName(QStringLiteral("gridStep"));
    gridStep->setToolTip(tr("网格间距"));
    // Applied on Enter or leaving the field, so Esc can still take back what was typed.
    gridStep->setKeyboardTracking(false);
    connect(gridStep, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        SnapSettings s = view->snapSettings();
        s.gridStep = v;
        view->setSnapSettings(s);
        view->setGridVisible(view->gridVisible());
    });
    mainBar->addWidget(gridStep);
    mainBar->addSeparator();
    auto menuButton = [this](const QString& text, const char* icon, const QString& tip,
                             std::initializer_list<const char*> names) {
        auto* menu = new QMenu(this);
        for (const char* n : names) {
            if (QLatin1String(n) == QLatin1String("|"))
                menu->addSeparator();
            else
                menu->addAction(action(QLatin1String(n)));
        }
        auto* b = new QToolButton;
        b->setText(text);
        b->setIcon(commandIcon(icon));
        b->setIconSize(kCommandIconSize);
        b->setToolTip(tip);
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
        mainBar->addWidget(b);
    };
    menuButton(tr("对齐"), "align-horizontal-left", tr("对齐、等距、同宽同高"),
               {"alignLeft", "alignHCenter", "alignRight", "|", "alignTop", "alignVCenter",
                "alignBottom", "|", "distributeH", "distributeV", "|", "sameWidth", "sameHeight"});
    menuButton(tr("层次"), "object-order-front", tr("调整对象上下层次"),
               {"toFront", "forward", "backward", "toBack"});
    mainBar->addAction(action(QStringLiteral("rotate")));
    mainBar->addAction(action(QStringLiteral("lock")));

    layOutToolbox();

    // Canvas with rulers.
    auto* design = new QWidget;
    auto* grid = new QGridLayout(design);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* corner = new QLabel(tr("毫米"));
    corner->setAlignment(Qt::AlignCenter);
    QFont small = corner->font();
    small.setPixelSize(9);
    corner->setFont(small);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(new Ruler(Qt::Horizontal, view), 0, 1);
    grid->addWidget(new Ruler(Qt::Vertical, view), 1, 0);
    grid->addWidget(view, 1, 1);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const char* n : {"cut", "copy", "paste", "duplicate", "delete", "|", "editText", "rotate",
                          "lock", "|", "toFront", "forward", "backward", "toBack"}) {
        if (QLatin1String(n) == QLatin1String("|")) {
            auto* sep = new QAction(view);
            sep->setSeparator(true);
            view->addAction(sep);
        } else {
            view->addAction(action(QLatin1String(n)));
        }
    }

    previewScroll->setWidget(previewView);
    previewScroll->setAlignment(Qt::AlignCenter);
    previewScroll->setBackgroundRole(QPalette::Dark);
    // The preview page: the label as drawn, and on request the printer's dots beside it.
    auto* previewPage = new QWidget;
    auto* showPrinted = new QCheckBox(tr("并排显示打印效果（标签打印机的点阵）"));
    showPrinted->setObjectName(QStringLiteral("showPrinted"));
    auto* previewSplit = new QSplitter(Qt::Horizontal);
    previewSplit->setChildrenCollapsible(false);
    previewSplit->addWidget(previewScroll);
    previewSplit->addWidget(printedView);
    printedView->hide();
    auto* previewBox = new QVBoxLayout(previewPage);
    previewBox->setContentsMargins(0, 0, 0, 0);
    previewBox->setSpacing(0);
    previewBox->addWidget(showPrinted);
    previewBox->addWidget(previewSplit, 1);
    connect(showPrinted, &QCheckBox::toggled, this, [this](bool on) {
        printedView->setVisible(on);
        refreshPreview();
    });
    centre->addTab(design, tr("设计"));
    centre->addTab(previewPage, tr("预览"));
    centre->setTabToolTip(1, tr("用各参数的示例值预览，与打印相同的绘制"));

    auto* propScroll = new QScrollArea;
    propScroll->setWidget(props);
    propScroll->setWidgetResizable(true);
    sidePages->addTab(propScroll, tr("属性"));
    sidePages->addTab(setup, tr("标签"));
    sidePages->addTab(params, tr("参数"));
    auto* side = new QSplitter(Qt::Vertical);
    side->addWidget(objects);
    side->addWidget(sidePages);
    side->setStretchFactor(0, 1);
    side->setStretchFactor(1, 2);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(centre);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({700, 300});

    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    outsideNote->setObjectName(QStringLiteral("outsideNote"));
    outsideNote->setStyleSheet(QStringLiteral("color: #b35900;"));
    outsideNote->hide();
    status->addWidget(outsideNote);
    status->addWidget(messageLabel, 1);
    status->addPermanentWidget(selectionLabel);
    status->addPermanentWidget(positionLabel);
    status->addPermanentWidget(zoomLabel);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(toolbox);
    middle->addWidget(split, 1);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(mainBar);
    box->addLayout(middle, 1);
    box->addWidget(status);
}

void LabelDesigner::AttachEngine(IReportEngine* e) {
    ReportEngine* ours = ReportEngine::from(e);
    if (e && !ours)
        throw std::invalid_argument("the designer needs an engine object of the report component");
    engine = ours;
    doc.attach(engine);
}

void LabelDesigner::SetCreationSetting(const QString& setting) {
    for (const QString& pair : setting.split(u';', Qt::SkipEmptyParts)) {
        const QString key = pair.section(u'=', 0, 0).trimmed();
        const QString value = pair.section(u'=', 1).trimmed();
        if (key == QLatin1String("grid")) {
            bool ok = false;
            const double step = value.toDouble(&ok);
            if (ok && step > 0)
                gridStep->setValue(step);
        } else if (key == QLatin1String("snap")) {
            action("snap")->setChecked(value != QLatin1String("off"));
        } else if (key == QLatin1String("gridVisible")) {
            action("grid")->setChecked(value != QLatin1String("off"));
        } else if (key == QLatin1String("zoom")) {
            bool ok = false;
            const double percent = value.toDouble(&ok);
            fitOnShow = !ok;
            if (ok && percent > 0)
                view->setZoom(percent / 100);
        }
    }
}

void LabelDesigner::Activate() {
    ReloadDesigner();
    if (fitOnShow)
        // After the host has laid us out, so the fit uses the real size.
        QMetaObject::invokeMethod(view, &DesignCanvas::zoomFit, Qt::QueuedConnection);
}

IReportEngine* LabelDesigner::GetEditedEngine() {
    return engine;
}

void LabelDesigner::ReloadDesigner() {
    doc.reload();
}

bool LabelDesigner::IsTemplateEmpty() const {
    return doc.templ().isEmpty();
}

bool LabelDesigner::HasPendingEdit() const {
    return view->isEditing() || props->isEditPending() || setup->isEditPending() ||
           params->isEditPending();
}

void LabelDesigner::ApplyPendingEdit() {
    view->commitTextEdit();
    props->commitPendingEdit();
    setup->commitPendingEdit();
    params->commitPendingEdit();
}

void LabelDesigner::revertPendingEdit() {
    props->revertPendingEdit();
    setup->revertPendingEdit();
    gridStep->setValue(view->snapSettings().gridStep);
}

void LabelDesigner::keyPressEvent(QKeyEvent* e) {
    // Enter and Esc that no field took (a spin box or line edit that has just committed or
    // has nothing to revert, a list, a check box, the canvas with no single object) stop
    // here: in a host dialog they would press its OK or Cancel and end the whole design.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        return;
    case Qt::Key_Escape:
        revertPendingEdit();
        e->accept();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void LabelDesigner::refreshPreview() {
    const Template& t = doc.templ();
    try {
        // The preview is what prints: a label that cannot print exactly shows why instead.
        const Layout layout(t);
        Page page = layout.page(sampleValues(t));
        const QStringList missing = page.missingFields;
        previewView->setPage(std::move(page));
        previewView->setZoom(view->pixelsPerMm());
        if (!printedView->isHidden()) {
            printedView->setZoom(view->pixelsPerMm());
            printedView->showLabel(t, sampleValues(t));
        }
        showMessage(missing.isEmpty() ? QString()
                                      : tr("没有示例值的字段：%1").arg(missing.join(tr("、"))));
    } catch (const std::exception& e) {
        previewView->setMessage(tr("无法打印：%1").arg(QString::fromUtf8(e.what())));
        printedView->clearLabel();
    }
}

void LabelDesigner::updateActions() {
    const size_t n = doc.selection().size();
    const bool hasEngine = engine != nullptr;
    for (const char* name : {"cut", "copy", "duplicate", "delete", "rotate", "lock", "forward",
                             "backward", "toFront", "toBack", "alignLeft", "alignHCenter",
                             "alignRight", "alignTop", "alignVCenter", "alignBottom"})
        action(QLatin1String(name))->setEnabled(n > 0 && hasEngine);
    for (const char* name : {"sameWidth", "sameHeight"})
        action(QLatin1String(name))->setEnabled(n > 1 && hasEngine);
    for (const char* name : {"distributeH", "distributeV"})
        action(QLatin1String(name))->setEnabled(n > 2 && hasEngine);
    action(QStringLiteral("selectAll"))->setEnabled(hasEngine);
    action(QStringLiteral("paste"))->setEnabled(hasEngine && clipboardHasObjects);
    for (QAction* a : tools->actions())
        a->setEnabled(hasEngine);
    for (ObjectKind k : kPlaceableKinds)
        action(addActionName(k))->setEnabled(hasEngine);
    selectionLabel->setText(n ? tr("已选 %1 个对象").arg(n)
                              : tr("共 %1 个对象").arg(doc.templ().objects.size()));
}

void LabelDesigner::showMessage(const QString& text) {
    messageLabel->setText(text);
}

void LabelDesigner::SetCounterPreview(ICounterPreview* preview) {
    params->setCounterPreview(preview);
}

QStringList LabelDesigner::UnprintableObjects() const {
    const Template& t = doc.templ();
    QStringList names;
    for (size_t i = 0; i < t.objects.size(); ++i) {
        const ReportObject& o = t.objects[i];
        const ObjectItem* it = view->item(doc.ids()[i]);
        // A hidden object is never printed, so it cannot stop a label.
        if (o.visible && it && !it->problems().empty())
            names << (o.name.isEmpty() ? Template::kindLabel(o.kind()) : o.name);
    }
    return names;
}

QString LabelDesigner::outsideText() const {
    return outsideNote->isHidden() ? QString() : outsideNote->text();
}

void LabelDesigner::noteObjectsOutside() {
    const Template& t = doc.templ();
    QStringList names;
    for (const ReportObject& o : t.objects)
        if (o.visible && outsideLabel(o, QSizeF(t.label.width, t.label.height)))
            names << (o.name.isEmpty() ? Template::kindLabel(o.kind()) : o.name);
    const qsizetype count = names.size();
    if (count > 5)
        names = names.mid(0, 5) << tr("…");
    outsideNote->setText(tr("%1 个对象超出标签，超出的部分会被裁掉，不能打印：%2")
                             .arg(count)
                             .arg(names.join(tr("、"))));
    outsideNote->setVisible(count > 0);
}

} // namespace tessreport
