// Adding objects: the toolbox's tools place a new object where the user clicks (default size) or
// drags (that size) on the canvas, or where a tool dragged from the toolbox is dropped; the
// keyboard and a double click on a tool put it in the visible part of the label instead, beside
// the last new object.
#include "edit_ops.h"
#include "image_file.h"
#include "label_designer.h"
#include "viewer/command_icon.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

namespace tessreport {
namespace {

// Successive new objects step this far down and right.
constexpr double kCascadeMm = 5;
// A drag shorter than this on both sides is taken for a click.
constexpr double kMinDragMm = 1;

QKeySequence toolKey(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return QKeySequence(Qt::Key_T);
    case ObjectKind::Barcode:
        return QKeySequence(Qt::Key_B);
    case ObjectKind::Line:
        return QKeySequence(Qt::Key_L);
    case ObjectKind::Rectangle:
        return QKeySequence(Qt::Key_R);
    case ObjectKind::Ellipse:
        return QKeySequence(Qt::Key_E);
    case ObjectKind::Image:
        return QKeySequence(Qt::Key_I);
    }
    return {};
}

const char* kindIcon(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return "draw-text";
    case ObjectKind::Barcode:
        return "view-barcode";
    case ObjectKind::Line:
        return "draw-line";
    case ObjectKind::Rectangle:
        return "draw-rectangle";
    case ObjectKind::Ellipse:
        return "draw-ellipse";
    case ObjectKind::Image:
        return "insert-image";
    }
    return "";
}

} // namespace

QString LabelDesigner::addActionName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("addText");
    case ObjectKind::Barcode:
        return QStringLiteral("addBarcode");
    case ObjectKind::Line:
        return QStringLiteral("addLine");
    case ObjectKind::Rectangle:
        return QStringLiteral("addRectangle");
    case ObjectKind::Ellipse:
        return QStringLiteral("addEllipse");
    case ObjectKind::Image:
        return QStringLiteral("addImage");
    }
    return {};
}

QString LabelDesigner::toolActionName(ObjectKind kind) {
    return QStringLiteral("tool") + addActionName(kind).mid(3);
}

void LabelDesigner::buildTools() {
    tools = new QActionGroup(this);
    tools->setExclusive(true);
    QAction* select = makeAction("toolSelect", tr("选择"), QKeySequence(),
                                 tr("选择、移动和缩放对象 (Esc)"), [this] { disarmTool(); });
    select->setCheckable(true);
    select->setChecked(true);
    select->setIcon(commandIcon("tool-pointer"));
    tools->addAction(select);
    for (ObjectKind k : kPlaceableKinds) {
        const QString label = Template::kindLabel(k);
        const QString key = toolKey(k).toString(QKeySequence::NativeText);
        // The command: at once, in the visible part of the label.
        makeAction(addActionName(k), label, QKeySequence(), tr("添加%1").arg(label), [this, k] {
            addObject(k);
        })->setIcon(commandIcon(kindIcon(k)));
        // The tool: armed, then placed on the canvas.
        QAction* tool =
            makeAction(toolActionName(k), label, QKeySequence(),
                       tr("%1：在画布上单击放置，或拖出大小；双击此按钮或在画布上按 %2 直接添加")
                           .arg(label, key),
                       [this, k] { armTool(k); });
        tool->setCheckable(true);
        tool->setIcon(commandIcon(kindIcon(k)));
        tools->addAction(tool);
        // Single keys only on the canvas itself, so they never take a letter typed elsewhere.
        auto* shortcut = new QShortcut(toolKey(k), view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, k] { addObject(k); });
    }
    QAction* field =
        makeAction("toolField", tr("字段"), QKeySequence(),
                   tr("字段：选择一个参数，再在画布上单击或拖出位置，插入 [#{参数名}#]"), [] {});
    field->setCheckable(true);
    field->setIcon(commandIcon("insert-text"));
    field->setMenu(fieldMenu);
    tools->addAction(field);
    connect(fieldMenu, &QMenu::aboutToShow, this, &LabelDesigner::fillFieldMenu);
    connect(view, &DesignCanvas::placeRequested, this, &LabelDesigner::place);
    connect(view, &DesignCanvas::placingCancelled, this, &LabelDesigner::disarmTool);
    connect(view, &DesignCanvas::toolDropped, this, [this](int kind, QPointF at) {
        for (ObjectKind k : kPlaceableKinds)
            if (int(k) == kind) {
                armTool(k);
                place(at, at, false);
            }
    });
}

void LabelDesigner::layOutToolbox() {
    toolbox->setOrientation(Qt::Vertical);
    toolbox->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbox->setIconSize(kCommandIconSize);
    toolbox->addAction(action(QStringLiteral("toolSelect")));
    toolbox->addSeparator();
    for (ObjectKind k : kPlaceableKinds) {
        QAction* tool = action(toolActionName(k));
        toolbox->addAction(tool);
        if (k == ObjectKind::Text)
            toolbox->addAction(action(QStringLiteral("toolField")));
        // A double click adds at once instead of arming.
        if (QWidget* b = toolbox->widgetForAction(tool)) {
            b->setProperty("placeKind", int(k));
            b->installEventFilter(this);
        }
    }
    if (auto* b = qobject_cast<QToolButton*>(toolbox->widgetForAction(action("toolField"))))
        b->setPopupMode(QToolButton::InstantPopup);
}

bool LabelDesigner::eventFilter(QObject* watched, QEvent* e) {
    const QVariant kind = watched->property("placeKind");
    if (!kind.isValid())
        return QWidget::eventFilter(watched, e);
    if (e->type() == QEvent::MouseButtonDblClick) {
        // Swallowed, so the second click of the pair does not arm the tool again.
        disarmTool();
        addObject(ObjectKind(kind.toInt()));
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton)
            watched->setProperty("pressAt", m->position().toPoint());
    } else if (e->type() == QEvent::MouseMove) {
        const auto* m = static_cast<QMouseEvent*>(e);
        const QVariant pressAt = watched->property("pressAt");
        if ((m->buttons() & Qt::LeftButton) && pressAt.isValid() &&
            (m->position().toPoint() - pressAt.toPoint()).manhattanLength() >=
                QApplication::startDragDistance()) {
            // Dragged off the toolbox: the object goes where the tool is dropped.
            watched->setProperty("pressAt", QVariant());
            auto* button = qobject_cast<QToolButton*>(watched);
            auto* mime = new QMimeData;
            mime->setData(QLatin1String(kToolMimeType), QByteArray::number(kind.toInt()));
            auto* drag = new QDrag(button);
            drag->setMimeData(mime);
            if (button)
                drag->setPixmap(button->icon().pixmap(kCommandIconSize));
            drag->exec(Qt::CopyAction);
            if (button)
                button->setDown(false); // the release went to the drop
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease) {
        watched->setProperty("pressAt", QVariant());
    }
    return QWidget::eventFilter(watched, e);
}

void LabelDesigner::armTool(ObjectKind kind, const QString& field) {
    armed = kind;
    armedField = field;
    const QString what = field.isEmpty() ? Template::kindLabel(kind) : tr("字段“%1”").arg(field);
    action(field.isEmpty() ? toolActionName(kind) : QStringLiteral("toolField"))->setChecked(true);
    view->setPlacing(true);
    view->setFocus();
    showMessage(tr("在画布上单击放置%1，或按住鼠标拖出它的大小；Esc 取消").arg(what));
}

void LabelDesigner::disarmTool() {
    const bool was = armed.has_value();
    armed.reset();
    armedField.clear();
    action(QStringLiteral("toolSelect"))->setChecked(true);
    if (view->isPlacing())
        view->setPlacing(false);
    if (was)
        showMessage(QString());
}

void LabelDesigner::place(QPointF from, QPointF to, bool dragged) {
    if (!armed)
        return;
    const ObjectKind kind = *armed;
    const QString field = armedField;
    disarmTool();
    const QRectF box = QRectF(from, to).normalized();
    const bool sized = dragged && (box.width() >= kMinDragMm || box.height() >= kMinDragMm);
    if (kind == ObjectKind::Image) {
        const QString path = chooseImageFile ? chooseImageFile(this) : QString();
        if (!path.isEmpty())
            addImageFromFile(path, sized ? box : QRectF(from, QSizeF()));
        return;
    }
    ReportObject o = edits::newObject(kind, from);
    if (!field.isEmpty()) {
        o.as<TextData>()->text = kFieldOpen.toString() + field + kFieldClose.toString();
        o.name = field;
    }
    if (sized && kind == ObjectKind::Line) {
        // A label's rules are level or upright: the longer side of the drag decides.
        if (box.width() >= box.height())
            edits::setBox(o, QRectF(box.left(), from.y(), box.width(), 0));
        else
            edits::setBox(o, QRectF(from.x(), box.top(), 0, box.height()));
    } else if (sized) {
        // A drag along one side only keeps the default of the other.
        edits::setBox(
            o, QRectF(box.topLeft(), QSizeF(box.width() >= kMinDragMm ? box.width() : o.width,
                                            box.height() >= kMinDragMm ? box.height() : o.height)));
    }
    addNew(std::move(o),
           field.isEmpty() ? tr("添加%1").arg(Template::kindLabel(kind)) : tr("添加字段"));
}

QPointF LabelDesigner::freePlace(QSizeF size) const {
    const QRectF area = view->visibleLabelArea();
    const SnapSettings snap = view->snapSettings();
    const auto onGrid = [&](QPointF p) {
        if (snap.grid && snap.gridStep > 0)
            p = QPointF(std::round(p.x() / snap.gridStep) * snap.gridStep,
                        std::round(p.y() / snap.gridStep) * snap.gridStep);
        return QPointF(edits::roundMm(p.x()), edits::roundMm(p.y()));
    };
    const auto taken = [&](QPointF p) {
        for (const ReportObject& o : doc.templ().objects)
            if (std::abs(o.x - p.x()) < 0.005 && std::abs(o.y - p.y()) < 0.005)
                return true;
        return false;
    };
    // The first in the middle of what is in view, each next one beside the last.
    const QPointF first =
        onGrid(QPointF(std::max(area.left(), area.center().x() - size.width() / 2),
                       std::max(area.top(), area.center().y() - size.height() / 2)));
    QPointF at = first;
    if (const ReportObject* last = doc.object(lastAdded)) {
        const QPointF next = onGrid(QPointF(last->x + kCascadeMm, last->y + kCascadeMm));
        if (area.contains(next))
            at = next;
    }
    // Never exactly on top of another: step on, and back to the top left of the view when the
    // steps leave it (a little further right each time round).
    for (int tries = 0, rounds = 0; taken(at) && tries < 1000; ++tries) {
        at = onGrid(at + QPointF(kCascadeMm, kCascadeMm));
        if (!area.contains(at))
            at = onGrid(area.topLeft() + QPointF(++rounds * snap.gridStep, 0));
    }
    return at;
}

void LabelDesigner::addNew(ReportObject o, const QString& what) {
    Snapshot s = doc.snapshot();
    if (o.name.isEmpty())
        o.name = edits::uniqueName(s.templ, Template::kindLabel(o.kind()));
    s.templ.objects.push_back(std::move(o));
    const ObjectId id = doc.newId();
    s.ids.push_back(id);
    if (doc.commit(std::move(s), what)) {
        lastAdded = id;
        doc.setSelection({id});
        view->setFocus();
    } else if (!doc.lastError().isEmpty()) {
        showMessage(doc.lastError());
    }
}

void LabelDesigner::addObject(ObjectKind kind) {
    if (kind == ObjectKind::Image) {
        const QString path = chooseImageFile ? chooseImageFile(this) : QString();
        if (!path.isEmpty())
            addImageFromFile(path);
        return;
    }
    ReportObject o = edits::newObject(kind, QPointF());
    const QPointF at = freePlace(QSizeF(o.width, o.height));
    o.x = at.x();
    o.y = at.y();
    addNew(std::move(o), tr("添加%1").arg(Template::kindLabel(kind)));
}

void LabelDesigner::addField(const QString& parameter) {
    ReportObject o = edits::newObject(ObjectKind::Text, QPointF());
    o.as<TextData>()->text = kFieldOpen.toString() + parameter + kFieldClose.toString();
    o.name = parameter;
    const QPointF at = freePlace(QSizeF(o.width, o.height));
    o.x = at.x();
    o.y = at.y();
    addNew(std::move(o), tr("添加字段"));
}

bool LabelDesigner::addImageFromFile(const QString& path, std::optional<QRectF> where) {
    ImageData img;
    QSizeF natural;
    QString error;
    if (!readImageFile(path, img, &natural, &error)) {
        showMessage(error);
        return false;
    }
    const Label& l = doc.templ().label;
    // Natural size, but never larger than the label.
    if (natural.isEmpty())
        natural = QSizeF(20, 20);
    if (natural.width() > l.width || natural.height() > l.height)
        natural.scale(QSizeF(l.width, l.height) * 0.8, Qt::KeepAspectRatio);
    ReportObject o = edits::newObject(ObjectKind::Image, QPointF());
    o.data = img;
    if (where && !where->size().isEmpty()) {
        edits::setBox(o, *where);
    } else {
        const QPointF at = where ? where->topLeft() : freePlace(natural);
        edits::setBox(o, QRectF(at, natural));
    }
    addNew(std::move(o), tr("插入图片"));
    return true;
}

void LabelDesigner::fillFieldMenu() {
    fieldMenu->clear();
    const auto& ps = doc.templ().parameters;
    if (ps.empty()) {
        fieldMenu->addAction(tr("（没有参数，请先在“参数”页添加）"))->setEnabled(false);
        return;
    }
    for (const Parameter& p : ps)
        fieldMenu->addAction(p.name, this,
                             [this, name = p.name] { armTool(ObjectKind::Text, name); });
}

} // namespace tessreport
