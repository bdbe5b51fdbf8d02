#include "wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace tessmark::wheel_guard {

namespace {

// Scroll bars are sliders too, but the wheel is theirs (scroll areas hand it to them).
bool takesWheel(const QObject* o) {
    return qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o) ||
           (qobject_cast<const QAbstractSlider*>(o) && !qobject_cast<const QScrollBar*>(o));
}

class Filter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && takesWheel(watched)) {
            // Qt gives wheel focus before the wheel event arrives: without it the wheel cannot
            // focus them (a click or Tab still does).
            auto* w = static_cast<QWidget*>(watched);
            if (w->focusPolicy() == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
        } else if (event->type() == QEvent::Wheel && takesWheel(watched) &&
                   !static_cast<QWidget*>(watched)->hasFocus()) {
            // Handled but not accepted: the application passes it on to the parent, so the
            // scroll area around the field scrolls instead.
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

void install() {
    static Filter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace tessmark::wheel_guard
