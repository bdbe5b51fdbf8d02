// A button showing a colour; a click opens the colour dialog. With `allowNone` its menu also
// offers "无" (no colour: transparent, no fill, no background).
#pragma once

#include <QColor>
#include <QToolButton>

namespace tessreport {

class ColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit ColorButton(bool allowNone, QWidget* parent = nullptr);
    QColor color() const { return value; }
    void setColor(const QColor& c); // no signal

signals:
    void colorPicked(const QColor& c); // the user chose (an invalid colour = none)

private:
    void choose();
    void refresh();
    QColor value;
    bool allowNone;
};

} // namespace tessreport
