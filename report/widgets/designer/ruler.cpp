#include "ruler.h"

#include "canvas.h"

#include <QPainter>
#include <cmath>

namespace tessreport {
namespace {
constexpr int kThickness = 22;
}

Ruler::Ruler(Qt::Orientation o, DesignCanvas* c, QWidget* parent)
    : QWidget(parent)
    , orient(o)
    , canvas(c) {
    setSizePolicy(o == Qt::Horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  o == Qt::Horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    connect(canvas, &DesignCanvas::viewChanged, this, qOverload<>(&QWidget::update));
    connect(canvas, &DesignCanvas::cursorMoved, this, &Ruler::setCursorMm);
    setToolTip(tr("标尺 (毫米)"));
}

QSize Ruler::sizeHint() const {
    return orient == Qt::Horizontal ? QSize(100, kThickness) : QSize(kThickness, 100);
}

void Ruler::setCursorMm(QPointF mm) {
    cursor = mm;
    update();
}

void Ruler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const bool h = orient == Qt::Horizontal;
    const double k = canvas->pixelsPerMm();
    // Canvas viewport origin in this ruler's coordinates.
    const QPoint vpOrigin =
        canvas->viewport()->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    auto toPx = [&](double mm) {
        const QPoint v = canvas->viewPointOf(h ? QPointF(mm, 0) : QPointF(0, mm));
        return h ? v.x() + vpOrigin.x() : v.y() + vpOrigin.y();
    };
    const QPointF first = canvas->mapToScene(QPoint(0, 0));
    const double startMm = (h ? first.x() : first.y()) - 1;
    const double endMm = startMm + (h ? width() : height()) / k + 2;

    // Numbers every 10 mm at normal zoom; further apart when zoomed out.
    double major = 10;
    while (major * k < 40)
        major *= 2;
    while (major > 1 && major * k > 200)
        major /= 2;
    const double minor = major * k >= 60 ? major / 10 : major / 2;

    p.setPen(palette().color(QPalette::WindowText));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const int t = kThickness;
    for (double mm = std::floor(startMm / minor) * minor; mm <= endMm; mm += minor) {
        const int px = toPx(mm);
        const bool isMajor = std::abs(std::remainder(mm, major)) < minor / 10;
        const bool isHalf = std::abs(std::remainder(mm, major / 2)) < minor / 10;
        const int len = isMajor ? t - 4 : isHalf ? t / 2 : t / 4;
        if (h)
            p.drawLine(px, t - len, px, t - 1);
        else
            p.drawLine(t - len, px, t - 1, px);
        if (isMajor) {
            const QString label = QString::number(std::lround(mm));
            if (h) {
                p.drawText(px + 2, 10, label);
            } else {
                p.save();
                p.translate(10, px - 2);
                p.rotate(-90);
                p.drawText(0, 0, label);
                p.restore();
            }
        }
    }
    p.setPen(QColor(230, 0, 170));
    const int c = toPx(h ? cursor.x() : cursor.y());
    if (h)
        p.drawLine(c, 0, c, t);
    else
        p.drawLine(0, c, t, c);
    p.setPen(palette().color(QPalette::Mid));
    if (h)
        p.drawLine(0, t - 1, width(), t - 1);
    else
        p.drawLine(t - 1, 0, t - 1, height());
}

} // namespace tessreport
