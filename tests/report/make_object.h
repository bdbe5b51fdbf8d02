// Builds a report object without depending on the order of ReportObject's members.
#pragma once

#include "core/model.h"

inline tessreport::ReportObject makeObject(const QString& name, double x, double y, double w,
                                           double h, int rotation, tessreport::ObjectData data) {
    tessreport::ReportObject o;
    o.name = name;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.rotation = rotation;
    o.data = std::move(data);
    return o;
}
