// A designer control of its own for the designer tests: engine, control, shown at a known
// scale, driven with the mouse in millimetres.
#pragma once

#include "edit_ops.h"
#include "label_designer.h"
#include "engine/report_engine_impl.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>

namespace tessreport::test {

inline QString baseText() {
    QFile f(QStringLiteral(TESSMARK_SOURCE_DIR "/resources/pack_label.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("base template missing");
    return QString::fromUtf8(f.readAll());
}

inline ReportObject box(double x, double y, double w, double h, const QString& name) {
    ReportObject o = edits::newObject(ObjectKind::Rectangle, QPointF(x, y));
    o.width = w;
    o.height = h;
    o.name = name;
    return o;
}

// A designer window of its own: engine, control, shown at a known scale (5 px per mm).
struct Rig {
    ReportEngine engine;
    std::unique_ptr<LabelDesigner> d = std::make_unique<LabelDesigner>();

    explicit Rig(const Template& t) {
        engine.setTemplate(t);
        d->AttachEngine(&engine);
        d->SetCreationSetting(QStringLiteral("grid=1;snap=on;zoom=100"));
        d->Activate();
        d->resize(1300, 850);
        d->show();
        d->canvas()->setScreenDpi(127); // 5 px/mm at 100 %
        d->canvas()->centerOn(QPointF(t.label.width / 2, t.label.height / 2));
        QApplication::processEvents();
    }
    explicit Rig(const QString& text) {
        QVERIFY2(engine.LoadTemplateText(text), qPrintable(engine.LastError()));
        d->AttachEngine(&engine);
        d->Activate();
        d->resize(1300, 850);
        d->show();
        d->canvas()->setScreenDpi(127);
        d->canvas()->setZoom(1);
        d->canvas()->centerOn(QPointF(50, 35));
        QApplication::processEvents();
    }
    QWidget* vp() const { return d->canvas()->viewport(); }
    QPoint at(QPointF mm) const { return d->canvas()->viewPointOf(mm); }
    const Template& templ() const { return engine.templ(); }
    int index(const QString& name) const {
        for (size_t i = 0; i < templ().objects.size(); ++i)
            if (templ().objects[i].name == name)
                return int(i);
        return -1;
    }
    const ReportObject& obj(const QString& name) const {
        const int i = index(name);
        if (i < 0)
            qFatal("no object %s", qPrintable(name));
        return templ().objects[size_t(i)];
    }
    void click(QPointF mm, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(vp(), Qt::LeftButton, mods, at(mm));
    }
    // Press, move in steps with the button held, release.
    void drag(QPointF fromMm, QPointF toMm, Qt::KeyboardModifiers mods = {}) {
        const QPoint from = at(fromMm), to = at(toMm);
        QTest::mousePress(vp(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= 6; ++i) {
            const QPoint p = from + (to - from) * i / 6;
            QMouseEvent move(QEvent::MouseMove, p, vp()->mapToGlobal(p), Qt::NoButton,
                             Qt::LeftButton, mods);
            QApplication::sendEvent(vp(), &move);
        }
        QTest::mouseRelease(vp(), Qt::LeftButton, mods, to);
    }
    QString text() const { return engine.GetTemplateText(); }
    // The toolbar button of an action.
    QWidget* button(const char* action) const {
        for (QToolBar* bar : d->findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(d->action(QLatin1String(action))))
                return w;
        qFatal("no button for %s", action);
    }
    const ReportObject& last() const { return templ().objects.back(); }
};

// Runs the tests with nothing of the real user's: settings, clipboard helpers and caches go
// to a scratch home.
template <class Tests> int runInScratchHome(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("TEMP", home.path().toUtf8());
    QApplication app(argc, argv);
    Tests t;
    return QTest::qExec(&t, argc, argv);
}

} // namespace tessreport::test
