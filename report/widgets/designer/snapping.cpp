#include "snapping.h"

#include <algorithm>
#include <cmath>

namespace tessreport {

Snapper::Snapper(const Template& t, const std::vector<int>& moving, SnapSettings s,
                 double tolerance)
    : settings(s)
    , tol(tolerance)
    , label(0, 0, t.label.width, t.label.height) {
    if (!settings.objects)
        return;
    const Margins& m = t.label.margins;
    xs = {0, t.label.width / 2, t.label.width, m.left, t.label.width - m.right};
    ys = {0, t.label.height / 2, t.label.height, m.top, t.label.height - m.bottom};
    for (size_t i = 0; i < t.objects.size(); ++i) {
        if (std::find(moving.begin(), moving.end(), int(i)) != moving.end())
            continue;
        const ReportObject& o = t.objects[i];
        if (!o.visible)
            continue;
        xs.insert(xs.end(), {o.x, o.x + o.width / 2, o.x + o.width});
        ys.insert(ys.end(), {o.y, o.y + o.height / 2, o.y + o.height});
    }
}

bool Snapper::nearest(const std::vector<double>& targets, const std::vector<double>& values,
                      double& shift, double& at) const {
    double best = tol;
    bool found = false;
    for (double v : values)
        for (double target : targets)
            if (const double d = std::abs(target - v); d <= best) {
                best = d;
                shift = target - v;
                at = target;
                found = true;
            }
    return found;
}

double Snapper::gridShift(double v) const {
    if (!settings.grid || settings.gridStep <= 0)
        return 0;
    return std::round(v / settings.gridStep) * settings.gridStep - v;
}

QPointF Snapper::snapRect(const QRectF& r, std::vector<QLineF>* guides) const {
    QPointF shift;
    double s = 0, at = 0;
    if (nearest(xs, {r.left(), r.center().x(), r.right()}, s, at)) {
        shift.setX(s);
        if (guides)
            guides->push_back(QLineF(at, label.top() - 5, at, label.bottom() + 5));
    } else {
        shift.setX(gridShift(r.left()));
    }
    if (nearest(ys, {r.top(), r.center().y(), r.bottom()}, s, at)) {
        shift.setY(s);
        if (guides)
            guides->push_back(QLineF(label.left() - 5, at, label.right() + 5, at));
    } else {
        shift.setY(gridShift(r.top()));
    }
    return shift;
}

QPointF Snapper::snapPoint(QPointF p, bool x, bool y, std::vector<QLineF>* guides) const {
    double s = 0, at = 0;
    if (x) {
        if (nearest(xs, {p.x()}, s, at)) {
            p.rx() += s;
            if (guides)
                guides->push_back(QLineF(at, label.top() - 5, at, label.bottom() + 5));
        } else {
            p.rx() += gridShift(p.x());
        }
    }
    if (y) {
        if (nearest(ys, {p.y()}, s, at)) {
            p.ry() += s;
            if (guides)
                guides->push_back(QLineF(label.left() - 5, at, label.right() + 5, at));
        } else {
            p.ry() += gridShift(p.y());
        }
    }
    return p;
}

} // namespace tessreport
