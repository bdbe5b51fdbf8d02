#include "color_button.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace tessreport {

ColorButton::ColorButton(bool none, QWidget* parent)
    : QToolButton(parent)
    , allowNone(none) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, &ColorButton::choose);
    if (allowNone) {
        auto* menu = new QMenu(this);
        menu->addAction(tr("选择颜色…"), this, &ColorButton::choose);
        menu->addAction(tr("无"), this, [this] {
            setColor(QColor());
            emit colorPicked(QColor());
        });
        setMenu(menu);
        setPopupMode(QToolButton::MenuButtonPopup);
    }
    refresh();
}

void ColorButton::setColor(const QColor& c) {
    value = c;
    refresh();
}

void ColorButton::choose() {
    const QColor c = QColorDialog::getColor(value.isValid() ? value : QColor(Qt::black), this,
                                            tr("选择颜色"), QColorDialog::ShowAlphaChannel);
    if (!c.isValid())
        return; // cancelled
    setColor(c);
    emit colorPicked(c);
}

void ColorButton::refresh() {
    QPixmap swatch(16, 16);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setPen(Qt::gray);
    if (value.isValid()) {
        p.setBrush(value);
        p.drawRect(0, 0, 15, 15);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(0, 0, 15, 15);
        p.setPen(Qt::red);
        p.drawLine(1, 14, 14, 1);
    }
    p.end();
    setIcon(swatch);
    setText(value.isValid() ? value.name(value.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb)
                            : tr("无"));
}

} // namespace tessreport
