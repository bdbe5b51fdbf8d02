// Frame times of the designer canvas with 300 objects on one label: dragging one object,
// dragging all of them, zooming, and arrow-key moves (each a full commit with undo snapshot).
// Run under xvfb-run or with QT_QPA_PLATFORM=offscreen; prints milliseconds.
#include "allocator.h"
#include "core/template_format.h"
#include "engine/report_engine_impl.h"
#include "label_designer.h"
#include "object_item.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <numeric>

using namespace tessreport;

namespace {

Template bigTemplate() {
    Template t;
    t.label.width = 200;
    t.label.height = 150;
    for (const char* name : {"批号", "箱号", "净重"}) {
        Parameter p;
        p.name = QString::fromUtf8(name);
        p.sample = QStringLiteral("K2309A1-000123");
        t.parameters.push_back(p);
    }
    // One large photo-sized picture: it must be decoded once and scaled for display, not on
    // every paint.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(i * 100, 0, 100, 3000, QColor::fromHsv(i * 9, 200, 220));
    painter.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    photo.save(&buf, "PNG");

    for (int i = 0; i < 300; ++i) {
        ReportObject o;
        o.x = (i % 20) * 10;
        o.y = (i / 20) * 10;
        o.width = 9;
        o.height = 8;
        o.name = QStringLiteral("o%1").arg(i);
        switch (i % 6) {
        case 0:
        case 1: {
            TextData d;
            d.text = i % 2 ? QStringLiteral("文本 %1").arg(i) : QStringLiteral("[#{批号}#]");
            d.autoShrink = true;
            o.data = d;
            break;
        }
        case 2: {
            BarcodeData d;
            d.data = QStringLiteral("[#{箱号}#]");
            d.showText = false;
            o.data = d;
            break;
        }
        case 3:
            o.data = RectangleData{};
            break;
        case 4:
            o.data = LineData{};
            o.height = 0;
            break;
        default:
            o.data = EllipseData{};
            break;
        }
        t.objects.push_back(o);
    }
    ImageData img;
    img.data = png;
    ReportObject pic;
    pic.name = QStringLiteral("photo");
    pic.x = 20;
    pic.y = 20;
    pic.width = 80;
    pic.height = 60;
    pic.data = img;
    t.objects[150] = pic;
    return t;
}

struct Stats {
    std::vector<double> ms;
    void print(const char* what) const {
        if (ms.empty())
            return;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        const double avg = std::accumulate(s.begin(), s.end(), 0.0) / double(s.size());
        std::printf(
            "%-34s frames %3zu  avg %7.2f ms  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what,
            s.size(), avg, s[s.size() / 2], s[s.size() * 95 / 100], s.back());
    }
};

double elapsedMs(QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void move(QWidget* vp, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(QEvent::MouseMove, p, vp->mapToGlobal(p), Qt::NoButton, buttons, {});
    QApplication::sendEvent(vp, &e);
}

// Drags from `from` by `steps` moves, repainting after each (one frame per move).
Stats drag(DesignCanvas* c, QPoint from, QPoint by, int steps, double* releaseMs) {
    QWidget* vp = c->viewport();
    Stats s;
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        QElapsedTimer t;
        t.start();
        move(vp, from + by * i / steps, Qt::LeftButton);
        vp->repaint();
        s.ms.push_back(elapsedMs(t));
    }
    QElapsedTimer t;
    t.start();
    QTest::mouseRelease(vp, Qt::LeftButton, {}, from + by);
    vp->repaint();
    *releaseMs = elapsedMs(t);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    QApplication app(argc, argv);
    ReportEngine engine;
    engine.setTemplate(bigTemplate());
    LabelDesigner d;
    d.resize(1600, 1000);
    d.show();
    QElapsedTimer t;
    t.start();
    d.AttachEngine(&engine);
    d.Activate();
    QApplication::processEvents();
    std::printf("objects %zu, template text %lld kB\n", engine.templ().objects.size(),
                (long long)engine.GetTemplateText().toUtf8().size() / 1024);
    std::printf("load (attach + lay out all objects)  %8.1f ms, %ld layouts\n", elapsedMs(t),
                ObjectItem::layoutCount);
    DesignCanvas* c = d.canvas();
    c->setZoom(1.5);
    c->centerOn(QPointF(100, 75));
    t.restart();
    c->viewport()->repaint();
    std::printf("first full paint                     %8.1f ms\n", elapsedMs(t));

    double release = 0;
    const long before = ObjectItem::layoutCount;
    drag(c, c->viewPointOf(QPointF(14.5, 4)), QPoint(300, 200), 60, &release)
        .print("drag one object");
    std::printf("  release (commit + sync)            %8.2f ms, %ld layouts during drag\n", release,
                ObjectItem::layoutCount - before);

    // Resizing the 4000 x 3000 px picture by its bottom-right handle.
    d.document()->setSelection({d.document()->ids()[150]});
    const long beforeResize = ObjectItem::layoutCount;
    drag(c, c->viewPointOf(QPointF(100, 80)), QPoint(90, 60), 60, &release)
        .print("resize the large picture");
    std::printf("  release (commit + sync)            %8.2f ms, %ld layouts\n", release,
                ObjectItem::layoutCount - beforeResize);

    d.selectAll();
    drag(c, c->viewPointOf(QPointF(54.5, 44)), QPoint(120, 80), 60, &release)
        .print("drag all 300 objects");
    std::printf("  release (commit + sync)            %8.2f ms\n", release);

    Stats zoom;
    for (int i = 0; i < 24; ++i) {
        QElapsedTimer z;
        z.start();
        if (i < 12)
            c->zoomIn();
        else
            c->zoomOut();
        c->viewport()->repaint();
        zoom.ms.push_back(elapsedMs(z));
    }
    zoom.print("zoom step (in x12, out x12)");

    Stats nudge;
    c->setFocus();
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer n;
        n.start();
        QTest::keyClick(c, Qt::Key_Right);
        c->viewport()->repaint();
        nudge.ms.push_back(elapsedMs(n));
    }
    nudge.print("arrow-key move of all 300");
    t.restart();
    while (d.document()->undoStack()->canUndo())
        d.document()->undoStack()->undo();
    std::printf("undo everything                      %8.1f ms\n", elapsedMs(t));
    return 0;
}
