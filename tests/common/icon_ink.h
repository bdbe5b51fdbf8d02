// How much of an icon is drawn at a size: a missing or unreadable icon file draws nothing.
#pragma once

#include <QIcon>
#include <QImage>

inline QImage drawnIcon(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

inline int inkedPixels(const QImage& drawn) {
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked += qAlpha(drawn.pixel(x, y)) > 128;
    return inked;
}
