#include "edit_ops.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessreport::edits {

double roundMm(double v) {
    const double r = std::round(v * 100.0) / 100.0;
    return r == 0 ? 0.0 : r; // no "-0" in the text
}

QRectF box(const ReportObject& o) {
    return QRectF(o.x, o.y, o.width, o.height);
}

void setBox(ReportObject& o, const QRectF& r) {
    const QRectF n = r.normalized();
    o.x = roundMm(n.x());
    o.y = roundMm(n.y());
    o.width = std::max(0.0, roundMm(n.width()));
    o.height = std::max(0.0, roundMm(n.height()));
}

QRectF boundsOf(const Template& t, const std::vector<int>& indexes) {
    QRectF r;
    bool first = true;
    for (int i : indexes) {
        const QRectF b = box(t.objects[size_t(i)]);
        if (first)
            r = b;
        else // united() drops empty rects; lines have zero width or height
            r = QRectF(QPointF(std::min(r.left(), b.left()), std::min(r.top(), b.top())),
                       QPointF(std::max(r.right(), b.right()), std::max(r.bottom(), b.bottom())));
        first = false;
    }
    return r;
}

QString kindLabel(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("文本");
    case ObjectKind::Barcode:
        return QStringLiteral("条码");
    case ObjectKind::Line:
        return QStringLiteral("直线");
    case ObjectKind::Rectangle:
        return QStringLiteral("矩形");
    case ObjectKind::Ellipse:
        return QStringLiteral("椭圆");
    case ObjectKind::Image:
        return QStringLiteral("图片");
    }
    return {};
}

ReportObject newObject(ObjectKind kind, QPointF at) {
    ReportObject o;
    o.x = roundMm(at.x());
    o.y = roundMm(at.y());
    switch (kind) {
    case ObjectKind::Text: {
        TextData d;
        d.text = QStringLiteral("文本");
        o.data = d;
        o.width = 30;
        o.height = 6;
        break;
    }
    case ObjectKind::Barcode: {
        BarcodeData d;
        d.data = QStringLiteral("12345678");
        o.data = d;
        o.width = 40;
        o.height = 15;
        break;
    }
    case ObjectKind::Line:
        o.data = LineData{};
        o.width = 30;
        o.height = 0;
        break;
    case ObjectKind::Rectangle:
        o.data = RectangleData{};
        o.width = 30;
        o.height = 20;
        break;
    case ObjectKind::Ellipse:
        o.data = EllipseData{};
        o.width = 20;
        o.height = 20;
        break;
    case ObjectKind::Image:
        o.data = ImageData{};
        o.width = 20;
        o.height = 20;
        break;
    }
    return o;
}

QString uniqueName(const Template& t, const QString& base) {
    std::set<QString> used;
    for (const auto& o : t.objects)
        used.insert(o.name);
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!used.count(name))
            return name;
    }
}

void moveBy(Template& t, const std::vector<int>& indexes, double dx, double dy) {
    for (int i : indexes) {
        auto& o = t.objects[size_t(i)];
        o.x = roundMm(o.x + dx);
        o.y = roundMm(o.y + dy);
    }
}

void align(Template& t, const std::vector<int>& order, Align how) {
    if (order.empty())
        return;
    const QRectF ref = order.size() == 1 ? QRectF(0, 0, t.label.width, t.label.height)
                                         : box(t.objects[size_t(order.front())]);
    for (int i : order) {
        auto& o = t.objects[size_t(i)];
        switch (how) {
        case Align::Left:
            o.x = roundMm(ref.left());
            break;
        case Align::HCenter:
            o.x = roundMm(ref.center().x() - o.width / 2);
            break;
        case Align::Right:
            o.x = roundMm(ref.right() - o.width);
            break;
        case Align::Top:
            o.y = roundMm(ref.top());
            break;
        case Align::VCenter:
            o.y = roundMm(ref.center().y() - o.height / 2);
            break;
        case Align::Bottom:
            o.y = roundMm(ref.bottom() - o.height);
            break;
        }
    }
}

void distribute(Template& t, const std::vector<int>& indexes, Qt::Orientation orient) {
    if (indexes.size() < 3)
        return;
    const bool h = orient == Qt::Horizontal;
    std::vector<int> sorted = indexes;
    auto start = [&](int i) { return h ? t.objects[size_t(i)].x : t.objects[size_t(i)].y; };
    auto extent = [&](int i) {
        return h ? t.objects[size_t(i)].width : t.objects[size_t(i)].height;
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return start(a) < start(b); });
    double first = start(sorted.front());
    double last = start(sorted.back()) + extent(sorted.back());
    for (int i : sorted)
        last = std::max(last, start(i) + extent(i));
    double total = 0;
    for (int i : sorted)
        total += extent(i);
    const double gap = (last - first - total) / double(sorted.size() - 1);
    double pos = first;
    for (int i : sorted) {
        auto& o = t.objects[size_t(i)];
        (h ? o.x : o.y) = roundMm(pos);
        pos += extent(i) + gap;
    }
}

void sameSize(Template& t, const std::vector<int>& order, Qt::Orientation orient) {
    if (order.size() < 2)
        return;
    const auto& ref = t.objects[size_t(order.front())];
    const double w = ref.width, hgt = ref.height;
    for (int i : order) {
        auto& o = t.objects[size_t(i)];
        if (orient == Qt::Horizontal)
            o.width = w;
        else
            o.height = hgt;
    }
}

void rotate90(Template& t, const std::vector<int>& indexes) {
    for (int i : indexes) {
        auto& o = t.objects[size_t(i)];
        const QPointF c = box(o).center();
        std::swap(o.width, o.height);
        o.x = roundMm(c.x() - o.width / 2);
        o.y = roundMm(c.y() - o.height / 2);
        o.rotation = (o.rotation + 90) % 360;
    }
}

void reorder(Snapshot& s, const std::vector<int>& indexes, ZMove how) {
    const int n = int(s.templ.objects.size());
    std::vector<bool> sel(static_cast<size_t>(n), false);
    for (int i : indexes)
        sel[size_t(i)] = true;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    switch (how) {
    case ZMove::ToFront:
    case ZMove::ToBack: {
        std::vector<int> a, b;
        for (int i = 0; i < n; ++i)
            (sel[size_t(i)] ? a : b).push_back(i);
        order = how == ZMove::ToFront ? b : a;
        order.insert(order.end(), (how == ZMove::ToFront ? a : b).begin(),
                     (how == ZMove::ToFront ? a : b).end());
        break;
    }
    case ZMove::Forward:
        // Each selected object swaps with the unselected one just above it.
        for (int i = n - 2; i >= 0; --i)
            if (sel[size_t(order[size_t(i)])] && !sel[size_t(order[size_t(i) + 1])])
                std::swap(order[size_t(i)], order[size_t(i) + 1]);
        break;
    case ZMove::Backward:
        for (int i = 1; i < n; ++i)
            if (sel[size_t(order[size_t(i)])] && !sel[size_t(order[size_t(i) - 1])])
                std::swap(order[size_t(i)], order[size_t(i) - 1]);
        break;
    }
    Snapshot out;
    out.templ = s.templ;
    out.templ.objects.clear();
    for (int i : order) {
        out.templ.objects.push_back(s.templ.objects[size_t(i)]);
        out.ids.push_back(s.ids[size_t(i)]);
    }
    s = std::move(out);
}

QString replaceField(const QString& text, const QString& from, const QString& to) {
    QString out;
    for (const auto& piece : splitFields(text)) {
        if (piece.isField)
            out += kFieldOpen.toString() + (piece.text == from ? to : piece.text) +
                   kFieldClose.toString();
        else
            out += piece.text;
    }
    return out;
}

int fieldUses(const Template& t, const QString& name) {
    int n = 0;
    for (const auto& o : t.objects) {
        QString text;
        if (auto d = o.as<TextData>())
            text = d->text;
        else if (auto b = o.as<BarcodeData>())
            text = b->data;
        for (const auto& piece : splitFields(text))
            n += piece.isField && piece.text == name;
    }
    return n;
}

bool renameParameter(Template& t, QString from, QString to) {
    // By value: callers pass the parameter's own name, which the rename overwrites.
    Parameter* p = t.parameter(from);
    if (!p || to.isEmpty() || (to != from && t.parameter(to)))
        return false;
    p->name = to;
    for (auto& o : t.objects) {
        if (auto d = o.as<TextData>())
            d->text = replaceField(d->text, from, to);
        else if (auto b = o.as<BarcodeData>())
            b->data = replaceField(b->data, from, to);
    }
    return true;
}

} // namespace tessreport::edits
