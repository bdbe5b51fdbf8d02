// A ruler in millimetres along one side of the canvas; follows its zoom and scrolling and
// marks the cursor's position.
#pragma once

#include <QWidget>

namespace tessreport {

class DesignCanvas;

class Ruler : public QWidget {
    Q_OBJECT
public:
    Ruler(Qt::Orientation o, DesignCanvas* canvas, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setCursorMm(QPointF mm);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Qt::Orientation orient;
    DesignCanvas* canvas;
    QPointF cursor{-1e9, -1e9};
};

} // namespace tessreport
