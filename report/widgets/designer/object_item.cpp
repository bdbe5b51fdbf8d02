#include "object_item.h"

#include "core/barcode.h"
#include "core/render.h"
#include "core/values.h"
#include "edit_ops.h"

#include <QPainter>

namespace tessreport {

long ObjectItem::layoutCount = 0;

DisplayContext DisplayContext::of(const Template& t) {
    DisplayContext c;
    for (Parameter p : t.parameters) {
        if (p.sample.isEmpty() || !checkValue(p, p.sample).isEmpty()) {
            // No usable sample: the field shows its own name, as text.
            p.type = ParameterType::Text;
            p.format.clear();
            p.sample = QStringLiteral("{%1}").arg(p.name);
        }
        c.values.insert(p.name, p.sample);
        c.parameters.push_back(std::move(p));
    }
    for (const ReportObject& o : t.objects)
        if (const auto* b = o.as<BarcodeData>(); b && gs1Symbol(b->symbology))
            c.gs1Barcodes.emplace_back(b->symbology, b->data);
    return c;
}

ObjectItem::ObjectItem(ObjectId id)
    : oid(id) {
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges); // position changes: judge the place
}

void ObjectItem::setLabel(QSizeF size) {
    if (size == label)
        return;
    label = size;
    judgePlace();
}

QVariant ObjectItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemPositionHasChanged)
        judgePlace();
    return QGraphicsItem::itemChange(change, value);
}

void ObjectItem::judgePlace() {
    // Where the item stands now and the size it shows (a drag moves it before it is committed).
    ReportObject here = laidOut;
    here.x = pos().x();
    here.y = pos().y();
    here.width *= stretch.width();
    here.height *= stretch.height();
    const bool was = outside.has_value();
    outside = label.isEmpty() ? std::nullopt : outsideLabel(here, label);
    if (was != outside.has_value())
        update(); // the cached picture holds the outline
}

std::vector<Problem> ObjectItem::problems() const {
    std::vector<Problem> all = found;
    if (outside)
        all.push_back(Problem{-1, obj.name, Template::kindName(obj.kind()), outside->kind, false,
                              outside->reason});
    return all;
}

QRectF ObjectItem::box() const {
    return QRectF(obj.x, obj.y, obj.width, obj.height);
}

void ObjectItem::setObject(const ReportObject& o, const DisplayContext& ctx, bool force) {
    obj = o;
    setPos(o.x, o.y);
    setVisible(o.visible);
    ReportObject atOrigin = o;
    atOrigin.x = 0;
    atOrigin.y = 0;
    if (force || !hasPage || !(atOrigin == laidOut) || stretch != QSizeF(1, 1)) {
        laidOut = atOrigin;
        relayout(ctx);
    }
}

void ObjectItem::previewBox(const QRectF& r, const DisplayContext& ctx) {
    setPos(r.x(), r.y());
    if (obj.kind() == ObjectKind::Image && hasPage && laidOut.width > 0 && laidOut.height > 0) {
        // A picture is not decoded again for every mouse move: the laid-out one is stretched
        // until the resize is committed.
        prepareGeometryChange();
        stretch = QSizeF(r.width() / laidOut.width, r.height() / laidOut.height);
        judgePlace();
        update();
        return;
    }
    ReportObject o = obj;
    o.width = r.width();
    o.height = r.height();
    laidOut = o;
    laidOut.x = 0;
    laidOut.y = 0;
    relayout(ctx);
}

void ObjectItem::relayout(const DisplayContext& ctx) {
    prepareGeometryChange();
    stretch = QSizeF(1, 1);
    ++layoutCount;
    Template one;
    one.label.width = std::max(0.1, laidOut.width);
    one.label.height = std::max(0.1, laidOut.height);
    one.label.background = QColor();
    one.parameters = ctx.parameters;
    ReportObject o = laidOut;
    o.visible = true;
    one.objects.push_back(o);
    // The label's other GS1 barcodes, for the pairing rules only (a problem they have is theirs).
    if (const auto* own = o.as<BarcodeData>(); own && gs1Symbol(own->symbology)) {
        bool self = false;
        for (const auto& [symbology, data] : ctx.gs1Barcodes) {
            if (!self && symbology == own->symbology && data == own->data) {
                self = true;
                continue;
            }
            ReportObject other = edits::newObject(ObjectKind::Barcode, QPointF(0, 0));
            // Room for any symbol that prints (GS1-128 is at most 165 mm wide); never drawn.
            const bool linear = symbology == Symbology::Gs1_128;
            other.width = linear ? 160 : 80;
            other.height = linear ? 30 : 80;
            other.as<BarcodeData>()->symbology = symbology;
            other.as<BarcodeData>()->data = data;
            one.objects.push_back(other);
        }
    }
    const bool withOthers = one.objects.size() > 1;
    page = Layout(std::move(one)).draft(ctx.values);
    // Only the object itself is drawn: the first drawing, as it is the first object.
    if (withOthers && page.drawings.size() > 1)
        page.drawings.resize(1);
    found.clear();
    // The stand-in label is the object's own size; only the object's problems count.
    for (Problem& p : page.problems)
        if (p.object == 0)
            found.push_back(std::move(p));
    page.problems.clear();
    hasPage = true;
    judgePlace();
    update();
}

QRectF ObjectItem::boundingRect() const {
    double stroke = 0.5;
    if (auto l = laidOut.as<LineData>())
        stroke += l->strokeWidth;
    return QRectF(0, 0, laidOut.width * stretch.width(), laidOut.height * stretch.height())
        .adjusted(-stroke, -stroke, stroke, stroke);
}

void ObjectItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    p->scale(stretch.width(), stretch.height());
    const QRectF r(0, 0, laidOut.width, laidOut.height);
    paintPage(*p, page);
    if (found.empty() && outside) {
        // Drawn where it stands, the part past the edge over the grey around the label.
        QPen pen(QColor(230, 120, 0), 2);
        pen.setCosmetic(true);
        p->setPen(pen);
        p->setBrush(QColor(255, 140, 0, 30));
        p->drawRect(r);
        return;
    }
    if (!found.empty()) {
        // What cannot print: a red box, and the reason where there is nothing else to see.
        QPen pen(Qt::red, 2);
        pen.setCosmetic(true);
        p->setPen(pen);
        p->setBrush(QColor(255, 0, 0, 30));
        p->drawRect(r);
        if (found.front().kind != ProblemKind::TextFit) {
            QFont f = p->font();
            f.setPixelSize(2); // mm
            p->setFont(f);
            p->drawText(r, Qt::AlignCenter | Qt::TextWordWrap, found.front().reason);
        }
        return;
    }
    // Boxes whose content may be empty or smaller than the box stay findable.
    const auto k = laidOut.kind();
    if (k == ObjectKind::Text || k == ObjectKind::Barcode || k == ObjectKind::Image) {
        QPen pen(QColor(150, 150, 150), 0, Qt::DotLine);
        pen.setCosmetic(true);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r);
    }
}

} // namespace tessreport
