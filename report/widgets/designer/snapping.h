// Snapping while moving and resizing: to other objects' edges and centres and to the label's
// edges, margins and centre first (with a guide line to show it), else to the grid.
#pragma once

#include "core/model.h"

#include <QLineF>
#include <QRectF>
#include <vector>

namespace tessreport {

struct SnapSettings {
    bool grid = true;
    double gridStep = 1.0; // mm
    bool objects = true;
};

class Snapper {
public:
    // `moving` are the indexes of the objects being dragged (never snap targets);
    // `tolerance` is in mm (the canvas passes a few pixels' worth).
    Snapper(const Template& t, const std::vector<int>& moving, SnapSettings s, double tolerance);

    // Offset that snaps a dragged box; guides get the lines to draw.
    QPointF snapRect(const QRectF& r, std::vector<QLineF>* guides) const;
    // Snaps the coordinates of a dragged handle that move.
    QPointF snapPoint(QPointF p, bool x, bool y, std::vector<QLineF>* guides) const;

private:
    // Best shift of any of `values` onto a target within tolerance; false when none.
    bool nearest(const std::vector<double>& targets, const std::vector<double>& values,
                 double& shift, double& at) const;
    double gridShift(double v) const;

    SnapSettings settings;
    double tol;
    QRectF label;
    std::vector<double> xs, ys;
};

} // namespace tessreport
