#include "canvas.h"

#include "edit_ops.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tessreport {
namespace {

constexpr int kHandlePx = 7;
constexpr int kPickPx = 4;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 16.0;
constexpr int kNudgeMerge = 1;

const QColor kSelection(0, 120, 215);
const QColor kGuide(230, 0, 170);

} // namespace

DesignCanvas::DesignCanvas(DesignDocument* d, QWidget* parent)
    : QGraphicsView(parent)
    , doc(d)
    , editor(new QPlainTextEdit(viewport())) {
    setScene(&scene);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                   QPainter::SmoothPixmapTransform);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setCacheMode(QGraphicsView::CacheBackground); // paper and grid change only on edits
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundBrush(palette().color(QPalette::Mid));
    scene.setItemIndexMethod(QGraphicsScene::NoIndex); // items move often; 300 is few

    if (const QScreen* s = screen()) {
        const double physical = s->physicalDotsPerInchX();
        // Some virtual screens report nonsense; fall back to the logical dpi then.
        dpi = physical >= 50 && physical <= 600 ? physical : s->logicalDotsPerInchX();
    }

    editor->hide();
    editor->setFrameStyle(QFrame::Box);
    editor->installEventFilter(this);
    editor->setToolTip(tr("Enter 确定，Shift+Enter 换行，Esc 取消"));

    connect(doc, &DesignDocument::reloaded, this, &DesignCanvas::rebuild);
    connect(doc, &DesignDocument::changed, this, &DesignCanvas::sync);
    connect(doc, &DesignDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    applyTransform();
    rebuild();
}

void DesignCanvas::setScreenDpi(double d) {
    dpi = d;
    applyTransform();
}

void DesignCanvas::setZoom(double z) {
    z = std::clamp(z, kMinZoom, kMaxZoom);
    if (z == zoomFactor)
        return;
    zoomFactor = z;
    applyTransform();
    emit zoomChanged(zoomFactor);
}

void DesignCanvas::zoomIn() {
    setZoom(zoomFactor * 1.25);
}

void DesignCanvas::zoomOut() {
    setZoom(zoomFactor / 1.25);
}

void DesignCanvas::zoomFit() {
    const Label& l = doc->templ().label;
    const QSize vp = viewport()->size();
    const double pad = 10; // mm around the label
    const double k = std::min(vp.width() / (l.width + pad), vp.height() / (l.height + pad));
    setZoom(k * 25.4 / dpi);
    centerOn(QPointF(l.width / 2, l.height / 2));
}

void DesignCanvas::applyTransform() {
    const double k = pixelsPerMm();
    setTransform(QTransform::fromScale(k, k));
    placeEditor();
    emit viewChanged();
}

void DesignCanvas::setSnapSettings(SnapSettings s) {
    snap = s;
    viewport()->update();
}

void DesignCanvas::setGridVisible(bool on) {
    showGrid = on;
    resetCachedContent();
    viewport()->update();
}

void DesignCanvas::updateSceneRect() {
    const Label& l = doc->templ().label;
    // Room around the label to drag objects off it and to scroll the label to any edge.
    const double mx = std::max(30.0, l.width * 0.5), my = std::max(30.0, l.height * 0.5);
    setSceneRect(QRectF(-mx, -my, l.width + 2 * mx, l.height + 2 * my));
}

ObjectItem* DesignCanvas::item(ObjectId id) const {
    const auto it = items.find(id);
    return it == items.end() ? nullptr : it->second;
}

void DesignCanvas::rebuild() {
    cancelTextEdit();
    // The ids are new, but a template reloaded as it was (the host attaches, activates and
    // reloads in a row) keeps its laid-out items.
    std::vector<ObjectItem*> old(items.size(), nullptr);
    std::vector<ObjectItem*> spare;
    for (auto& [id, it] : items) {
        const size_t z = size_t(it->zValue());
        (z < old.size() && !old[z] ? old[z] : spare.emplace_back()) = it;
    }
    items.clear();
    const auto& ids = doc->ids();
    const auto& objs = doc->templ().objects;
    for (size_t i = 0; i < old.size(); ++i) {
        if (!old[i])
            continue;
        if (i < ids.size() && old[i]->object() == objs[i]) {
            old[i]->setId(ids[i]);
            items.emplace(ids[i], old[i]);
        } else {
            delete old[i];
        }
    }
    for (ObjectItem* it : spare)
        delete it;
    sync();
}

void DesignCanvas::sync() {
    if (editingId && doc->indexOf(editingId) < 0)
        cancelTextEdit();
    const Template& t = doc->templ();
    DisplayContext ctx = DisplayContext::of(t);
    const bool force = !(ctx == context);
    context = std::move(ctx);
    std::unordered_map<ObjectId, ObjectItem*> next;
    const auto& ids = doc->ids();
    const QSizeF label(t.label.width, t.label.height);
    for (size_t i = 0; i < ids.size(); ++i) {
        ObjectItem* it = item(ids[i]);
        if (!it) {
            it = new ObjectItem(ids[i]);
            scene.addItem(it);
        } else {
            items.erase(ids[i]);
        }
        it->setLabel(label);
        it->setObject(t.objects[i], context, force);
        it->setZValue(double(i));
        next.emplace(ids[i], it);
    }
    for (auto& [id, it] : items)
        delete it;
    items = std::move(next);
    updateSceneRect();
    resetCachedContent();
    viewport()->update();
}

void DesignCanvas::drawBackground(QPainter* p, const QRectF& rect) {
    p->fillRect(rect, backgroundBrush());
    const Label& l = doc->templ().label;
    const QRectF paper(0, 0, l.width, l.height);
    const double px = 1.0 / pixelsPerMm();
    p->fillRect(paper.translated(3 * px, 3 * px), QColor(0, 0, 0, 70));
    p->fillRect(paper, l.background.isValid() ? l.background : QColor(Qt::white));

    if (showGrid && snap.gridStep > 0) {
        // A grid finer than a few pixels is noise: draw every n-th line instead.
        double step = snap.gridStep;
        while (step * pixelsPerMm() < 6)
            step *= 5;
        QPen pen(QColor(0, 0, 0, 40), 0);
        pen.setCosmetic(true);
        p->setPen(pen);
        const QRectF area = paper.intersected(rect);
        QVector<QLineF> lines;
        for (double x = std::ceil(area.left() / step) * step; x <= area.right(); x += step)
            lines.append(QLineF(x, area.top(), x, area.bottom()));
        for (double y = std::ceil(area.top() / step) * step; y <= area.bottom(); y += step)
            lines.append(QLineF(area.left(), y, area.right(), y));
        p->drawLines(lines);
    }
    const Margins& m = l.margins;
    if (m.left > 0 || m.top > 0 || m.right > 0 || m.bottom > 0) {
        QPen pen(QColor(0, 90, 200, 150), 0, Qt::DashLine);
        pen.setCosmetic(true);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(paper.adjusted(m.left, m.top, -m.right, -m.bottom));
    }
}

std::vector<QPointF> DesignCanvas::handlePoints(const QRectF& b) const {
    const QRectF r = mapFromScene(b).boundingRect();
    const double cx = (r.left() + r.right()) / 2, cy = (r.top() + r.bottom()) / 2;
    return {r.topLeft(),     QPointF(cx, r.top()),    r.topRight(),   QPointF(r.right(), cy),
            r.bottomRight(), QPointF(cx, r.bottom()), r.bottomLeft(), QPointF(r.left(), cy)};
}

void DesignCanvas::drawForeground(QPainter* p, const QRectF&) {
    p->save();
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing, false);
    const auto& sel = doc->selection();
    for (ObjectId id : sel) {
        const ObjectItem* it = item(id);
        if (!it || !it->isVisible())
            continue;
        QRectF b = mode == Mode::Resizing && sel.size() == 1 ? liveBox
                                                             : QRectF(it->pos(), it->box().size());
        const QRect r = mapFromScene(b).boundingRect();
        p->setPen(QPen(it->object().locked ? Qt::red : kSelection, 1, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
        if (sel.size() == 1 && !it->object().locked) {
            p->setPen(QPen(kSelection, 1));
            p->setBrush(Qt::white);
            for (const QPointF& h : handlePoints(b))
                p->drawRect(
                    QRectF(h.x() - kHandlePx / 2.0, h.y() - kHandlePx / 2.0, kHandlePx, kHandlePx));
        }
    }
    p->setPen(QPen(kGuide, 1));
    for (const QLineF& g : guides)
        p->drawLine(QLineF(mapFromScene(g.p1()), mapFromScene(g.p2())));
    if (mode == Mode::RubberBand && !rubber.isNull()) {
        p->setPen(QPen(kSelection, 1));
        p->setBrush(QColor(0, 120, 215, 40));
        p->drawRect(rubber);
    } else if (mode == Mode::Placing && !rubber.isNull()) {
        p->setPen(QPen(kSelection, 1, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(rubber);
    }
    p->restore();
}

namespace {

// Where a point within an object's box lies, for picking: on something drawn, in the hollow of
// an unfilled rectangle or ellipse, or in an unfilled ellipse's box but outside its outline.
enum class Spot { Drawn, Hollow, Outside };

Spot spotOf(const ReportObject& o, QPointF s, double tol) {
    QColor fill;
    double stroke = 0;
    if (auto r = o.as<RectangleData>()) {
        fill = r->fill;
        stroke = r->strokeWidth;
    } else if (auto e = o.as<EllipseData>()) {
        fill = e->fill;
        stroke = e->strokeWidth;
    } else {
        return Spot::Drawn;
    }
    if (fill.isValid() && fill.alpha() > 0)
        return Spot::Drawn;
    const QRectF box = edits::box(o);
    const double band = tol + stroke / 2;
    if (o.kind() == ObjectKind::Rectangle)
        return box.adjusted(band, band, -band, -band).contains(s) ? Spot::Hollow : Spot::Drawn;
    // The ellipse's outline: points near the curve count as drawn.
    const double rx = box.width() / 2, ry = box.height() / 2;
    if (rx <= band || ry <= band)
        return Spot::Drawn;
    const double dx = s.x() - box.center().x(), dy = s.y() - box.center().y();
    const auto within = [&](double a, double b) {
        return (dx * dx) / (a * a) + (dy * dy) / (b * b) < 1;
    };
    if (within(rx - band, ry - band))
        return Spot::Hollow;
    return within(rx + band, ry + band) ? Spot::Drawn : Spot::Outside;
}

} // namespace

int DesignCanvas::objectAt(QPoint viewPos) const {
    const QPointF s = mapToScene(viewPos);
    const double tol = kPickPx / pixelsPerMm();
    const auto& objs = doc->templ().objects;
    // A frame with nothing drawn under the pointer lets the click through to what lies below
    // it; only when nothing does is the frame itself taken.
    int hollow = -1;
    for (int i = int(objs.size()) - 1; i >= 0; --i) {
        const ReportObject& o = objs[size_t(i)];
        if (!o.visible || !edits::box(o).adjusted(-tol, -tol, tol, tol).contains(s))
            continue;
        const Spot spot = spotOf(o, s, tol);
        if (spot == Spot::Drawn)
            return i;
        if (spot == Spot::Hollow && hollow < 0)
            hollow = i;
    }
    return hollow;
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasFormat(QLatin1String(kToolMimeType)))
        e->acceptProposedAction();
    else
        e->ignore();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* e) {
    if (!e->mimeData()->hasFormat(QLatin1String(kToolMimeType))) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    emit cursorMoved(mapToScene(e->position().toPoint()));
}

void DesignCanvas::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasFormat(QLatin1String(kToolMimeType))) {
        e->ignore();
        return;
    }
    bool ok = false;
    const int kind = e->mimeData()->data(QLatin1String(kToolMimeType)).toInt(&ok);
    if (!ok) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    const QPointF at = mapToScene(e->position().toPoint());
    emit toolDropped(kind, e->modifiers() & Qt::AltModifier ? at : snapped(at));
    setFocus();
}

int DesignCanvas::handleAt(QPoint viewPos) const {
    const auto& sel = doc->selection();
    if (sel.size() != 1)
        return -1;
    const ReportObject* o = doc->object(sel.front());
    if (!o || o->locked || !o->visible)
        return -1;
    const auto pts = handlePoints(edits::box(*o));
    for (int i = 0; i < 8; ++i)
        if (std::abs(pts[size_t(i)].x() - viewPos.x()) <= kHandlePx / 2 + 1 &&
            std::abs(pts[size_t(i)].y() - viewPos.y()) <= kHandlePx / 2 + 1)
            return i;
    return -1;
}

void DesignCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(e);
        return;
    }
    if (isEditing())
        commitTextEdit();
    setFocus();
    pressView = e->position().toPoint();
    pressScene = mapToScene(pressView);
    pressMods = e->modifiers();
    guides.clear();
    if (placing) {
        mode = Mode::Placing;
        if (!(pressMods & Qt::AltModifier))
            pressScene = snapped(pressScene);
        rubber = QRect();
        return;
    }
    const std::vector<ObjectId>& ids = doc->ids();

    if (int h = handleAt(pressView); h >= 0) {
        mode = Mode::Resizing;
        handle = h;
        movingIndexes = {doc->indexOf(doc->selection().front())};
        originalBoxes = {edits::box(doc->templ().objects[size_t(movingIndexes.front())])};
        liveBox = originalBoxes.front();
        return;
    }
    const bool toggle = pressMods & (Qt::ShiftModifier | Qt::ControlModifier);
    if (int i = objectAt(pressView); i >= 0) {
        const ObjectId id = ids[size_t(i)];
        std::vector<ObjectId> sel = doc->selection();
        if (toggle) {
            const auto it = std::find(sel.begin(), sel.end(), id);
            if (it != sel.end())
                sel.erase(it);
            else
                sel.push_back(id);
        } else if (!doc->isSelected(id)) {
            sel = {id};
        }
        doc->setSelection(sel);
        if (!doc->isSelected(id)) {
            mode = Mode::None;
            return;
        }
        mode = Mode::Pressing;
        movingIndexes.clear();
        originalBoxes.clear();
        for (int idx : doc->selectedIndexes()) {
            const ReportObject& o = doc->templ().objects[size_t(idx)];
            if (o.locked)
                continue;
            movingIndexes.push_back(idx);
            originalBoxes.push_back(edits::box(o));
        }
        return;
    }
    mode = Mode::RubberBand;
    rubber = QRect();
    selectionBefore = toggle ? doc->selection() : std::vector<ObjectId>{};
    if (!toggle)
        doc->setSelection({});
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QPointF s = mapToScene(pos);
    emit cursorMoved(s);
    const bool snapping = !(e->modifiers() & Qt::AltModifier); // Alt: place freely
    const double tol = 6 / pixelsPerMm();
    switch (mode) {
    case Mode::None: {
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        const int h = placing ? -1 : handleAt(pos);
        viewport()->setCursor(placing ? Qt::CrossCursor : h >= 0 ? shapes[h % 4] : Qt::ArrowCursor);
        break;
    }
    case Mode::Placing: {
        guides.clear();
        const QPointF to = snapping ? snapped(s) : s;
        rubber = QRect(mapFromScene(pressScene), mapFromScene(to)).normalized();
        viewport()->update();
        break;
    }
    case Mode::Pressing:
        if ((pos - pressView).manhattanLength() < QApplication::startDragDistance() ||
            movingIndexes.empty())
            break;
        mode = Mode::Moving;
        [[fallthrough]];
    case Mode::Moving: {
        QPointF delta = s - pressScene;
        guides.clear();
        QRectF bounds;
        for (size_t i = 0; i < originalBoxes.size(); ++i)
            bounds = i == 0 ? originalBoxes[i] : bounds.united(originalBoxes[i]);
        if (snapping) {
            SnapSettings ss = snap;
            const Snapper snapper(doc->templ(), movingIndexes, ss, tol);
            delta += snapper.snapRect(bounds.translated(delta), &guides);
        }
        for (size_t i = 0; i < movingIndexes.size(); ++i)
            if (ObjectItem* it = item(doc->ids()[size_t(movingIndexes[i])]))
                it->setPos(originalBoxes[i].topLeft() + delta);
        viewport()->update();
        break;
    }
    case Mode::Resizing: {
        liveBox = resizedBox(s, e->modifiers());
        if (ObjectItem* it = item(doc->ids()[size_t(movingIndexes.front())]))
            it->previewBox(liveBox, context);
        viewport()->update();
        break;
    }
    case Mode::RubberBand: {
        rubber = QRect(pressView, pos).normalized();
        const QRectF area = mapToScene(rubber).boundingRect();
        std::vector<ObjectId> sel = selectionBefore;
        const auto& objs = doc->templ().objects;
        for (size_t i = 0; i < objs.size(); ++i) {
            const QRectF b = edits::box(objs[i]);
            if (objs[i].visible && area.contains(b.topLeft()) && area.contains(b.bottomRight()))
                sel.push_back(doc->ids()[i]);
        }
        doc->setSelection(sel);
        viewport()->update();
        break;
    }
    }
    QGraphicsView::mouseMoveEvent(e);
}

QRectF DesignCanvas::resizedBox(QPointF s, Qt::KeyboardModifiers mods) {
    const QRectF r = originalBoxes.front();
    const bool left = handle == 0 || handle == 6 || handle == 7;
    const bool right = handle >= 2 && handle <= 4;
    const bool top = handle <= 2;
    const bool bottom = handle >= 4 && handle <= 6;
    guides.clear();
    if (!(mods & Qt::AltModifier)) {
        const Snapper snapper(doc->templ(), movingIndexes, snap, 6 / pixelsPerMm());
        s = snapper.snapPoint(s, left || right, top || bottom, &guides);
    }
    double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    if (left)
        l = std::min(s.x(), rt);
    if (right)
        rt = std::max(s.x(), l);
    if (top)
        t = std::min(s.y(), b);
    if (bottom)
        b = std::max(s.y(), t);
    double w = rt - l, h = b - t;
    if ((mods & Qt::ShiftModifier) && r.width() > 0 && r.height() > 0) {
        const double ratio = r.width() / r.height();
        const bool corner = handle % 2 == 0;
        if (corner) {
            const double k = std::max(w / r.width(), h / r.height());
            w = r.width() * k;
            h = r.height() * k;
            if (left)
                l = rt - w;
            if (top)
                t = b - h;
        } else if (left || right) {
            h = w / ratio;
            t = r.center().y() - h / 2;
        } else {
            w = h * ratio;
            l = r.center().x() - w / 2;
        }
        guides.clear(); // the snapped point no longer decides both sides
    }
    return QRectF(edits::roundMm(l), edits::roundMm(t), edits::roundMm(w), edits::roundMm(h));
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(e);
        return;
    }
    const Mode was = mode;
    mode = Mode::None;
    guides.clear();
    if (was == Mode::Placing) {
        const QPoint pos = e->position().toPoint();
        const bool dragged =
            (pos - pressView).manhattanLength() >= QApplication::startDragDistance();
        const QPointF at = mapToScene(pos);
        rubber = QRect();
        viewport()->update();
        emit placeRequested(pressScene, e->modifiers() & Qt::AltModifier ? at : snapped(at),
                            dragged);
        return;
    }
    if (was == Mode::Moving) {
        Template t = doc->templ();
        for (size_t i = 0; i < movingIndexes.size(); ++i) {
            const ObjectItem* it = item(doc->ids()[size_t(movingIndexes[i])]);
            auto& o = t.objects[size_t(movingIndexes[i])];
            o.x = edits::roundMm(it->pos().x());
            o.y = edits::roundMm(it->pos().y());
        }
        if (!doc->commitTemplate(std::move(t), tr("移动")))
            sync();
    } else if (was == Mode::Resizing) {
        Template t = doc->templ();
        edits::setBox(t.objects[size_t(movingIndexes.front())], liveBox);
        if (!doc->commitTemplate(std::move(t), tr("改变大小")))
            sync();
    } else if (was == Mode::Pressing && !(pressMods & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // A plain click inside a multiple selection picks that one object.
        if (int i = objectAt(e->position().toPoint()); i >= 0)
            doc->setSelection({doc->ids()[size_t(i)]});
    }
    rubber = QRect();
    viewport()->update();
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    const int i = objectAt(e->position().toPoint());
    if (i < 0)
        return;
    const ReportObject& o = doc->templ().objects[size_t(i)];
    if (o.kind() == ObjectKind::Text || o.kind() == ObjectKind::Barcode) {
        doc->setSelection({doc->ids()[size_t(i)]});
        beginTextEdit(doc->ids()[size_t(i)]);
    }
}

void DesignCanvas::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        const int steps = e->angleDelta().y() / 120;
        if (steps > 0)
            zoomIn();
        else if (steps < 0)
            zoomOut();
        e->accept();
        return;
    }
    QGraphicsView::wheelEvent(e);
}

void DesignCanvas::nudge(double dx, double dy) {
    std::vector<int> idx;
    for (int i : doc->selectedIndexes())
        if (!doc->templ().objects[size_t(i)].locked)
            idx.push_back(i);
    if (idx.empty())
        return;
    Template t = doc->templ();
    edits::moveBy(t, idx, dx, dy);
    doc->commitTemplate(std::move(t), tr("移动"), kNudgeMerge);
}

void DesignCanvas::keyPressEvent(QKeyEvent* e) {
    const double step = e->modifiers() & Qt::ShiftModifier ? 1.0 : 0.1;
    switch (e->key()) {
    case Qt::Key_Left:
        nudge(-step, 0);
        return;
    case Qt::Key_Right:
        nudge(step, 0);
        return;
    case Qt::Key_Up:
        nudge(0, -step);
        return;
    case Qt::Key_Down:
        nudge(0, step);
        return;
    case Qt::Key_Escape:
        if (placing) {
            mode = Mode::None;
            rubber = QRect();
            setPlacing(false);
            emit placingCancelled();
        } else if (mode == Mode::Moving || mode == Mode::Resizing) {
            mode = Mode::None;
            guides.clear();
            sync();
        } else {
            doc->setSelection({});
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (doc->selection().size() == 1) {
            beginTextEdit(doc->selection().front());
            return;
        }
        break;
    default:
        break;
    }
    QGraphicsView::keyPressEvent(e);
}

void DesignCanvas::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    placeEditor();
    emit viewChanged();
}

void DesignCanvas::resizeEvent(QResizeEvent* e) {
    QGraphicsView::resizeEvent(e);
    emit viewChanged();
}

void DesignCanvas::setPlacing(bool on) {
    placing = on;
    if (!on && mode == Mode::Placing)
        mode = Mode::None;
    viewport()->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    viewport()->update();
}

QRectF DesignCanvas::visibleLabelArea() const {
    const Label& l = doc->templ().label;
    const QRectF label(0, 0, l.width, l.height);
    const QRectF seen = mapToScene(viewport()->rect()).boundingRect().intersected(label);
    return seen.width() > 0 && seen.height() > 0 ? seen : label;
}

QPointF DesignCanvas::snapped(QPointF mm) const {
    const Snapper snapper(doc->templ(), {}, snap, 6 / pixelsPerMm());
    return snapper.snapPoint(mm, true, true, nullptr);
}

} // namespace tessreport
