#include "calibration.h"

#include <cmath>

namespace tessreport::printers {

namespace {

ReportObject line(double x, double y, double w, double h, double stroke) {
    ReportObject o;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.data = LineData{stroke, Qt::black};
    return o;
}

ReportObject text(const QString& s, double x, double y, double w, double h, double pt,
                  HAlign align) {
    ReportObject o;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    TextData t;
    t.text = s;
    t.fontSize = pt;
    t.hAlign = align;
    t.vAlign = VAlign::Middle;
    t.autoShrink = true;
    o.data = t;
    return o;
}

} // namespace

double correctedOffset(double currentMm, double measuredInsetMm) {
    return currentMm + (kCalibrationInsetMm - measuredInsetMm);
}

Template calibrationTemplate(const PrinterProfile& p) {
    Template t;
    double w = p.media.rotated ? p.media.lengthMm : p.media.widthMm;
    double h = p.media.rotated ? p.media.widthMm : p.media.lengthMm;
    if (w <= 0 || h <= 0) {
        w = 100;
        h = 70;
    }
    t.label.width = w;
    t.label.height = h;
    constexpr double in = kCalibrationInsetMm;
    constexpr double stroke = 0.3; // 2 dots at 203 dpi, 4 at 300
    auto& objects = t.objects;

    ReportObject frame;
    frame.x = in;
    frame.y = in;
    frame.width = w - 2 * in;
    frame.height = h - 2 * in;
    frame.data = RectangleData{stroke, Qt::black, QColor(), 0};
    objects.push_back(frame);

    // Rulers along the top and left sides inside the frame, numbered in mm from the label's
    // own edge, so the frame's place reads off as well.
    const double tickSmall = 1, tickMid = 2, tickLong = 3;
    const double numberGap = 0.8; // between a long tick's end and its number
    for (int mm = int(std::ceil(in)) + 1; mm < w - in; ++mm) {
        const double len = mm % 10 == 0 ? tickLong : mm % 5 == 0 ? tickMid : tickSmall;
        objects.push_back(line(mm, in, 0, len, 0.15));
        if (mm % 10 == 0 && mm + 3 < w - in)
            objects.push_back(text(QString::number(mm), mm - 3, in + tickLong + numberGap, 6, 3, 5,
                                   HAlign::Center));
    }
    for (int mm = int(std::ceil(in)) + 1; mm < h - in; ++mm) {
        const double len = mm % 10 == 0 ? tickLong : mm % 5 == 0 ? tickMid : tickSmall;
        objects.push_back(line(in, mm, len, 0, 0.15));
        if (mm % 10 == 0 && mm + 2 < h - in)
            objects.push_back(text(QString::number(mm), in + tickLong + numberGap, mm - 1.5, 6, 3,
                                   5, HAlign::Left));
    }

    // The centre cross, 10 mm each way, and a small square around the centre.
    const double cx = w / 2, cy = h / 2;
    objects.push_back(line(cx - 5, cy, 10, 0, stroke));
    objects.push_back(line(cx, cy - 5, 0, 10, stroke));

    // What was printed with what, and what to measure.
    const double boxW = std::max(10.0, w - 2 * in - 16);
    const QString settings = QStringLiteral("%1  %2 dpi  偏移 X %3 mm  Y %4 mm")
                                 .arg(p.name)
                                 .arg(p.dpi)
                                 .arg(p.offsetXMm, 0, 'f', 2)
                                 .arg(p.offsetYMm, 0, 'f', 2);
    if (h >= 30) {
        objects.push_back(
            text(QStringLiteral("校准标签"), in + 8, cy + 7, boxW, 4, 9, HAlign::Center));
        objects.push_back(text(settings, in + 8, cy + 11.5, boxW, 3.5, 7, HAlign::Center));
        objects.push_back(text(QStringLiteral("外框距标签左边、上边应为 %1 mm；"
                                              "新偏移 = 当前偏移 + %1 − 量得的距离")
                                   .arg(in),
                               in + 8, cy + 15.5, boxW, 3.5, 6, HAlign::Center));
    }
    for (std::size_t i = 0; i < objects.size(); ++i)
        objects[i].name = QStringLiteral("校准%1").arg(i + 1);
    return t;
}

} // namespace tessreport::printers
