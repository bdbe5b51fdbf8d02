// Paints one laid-out page at a zoom, or a message when there is nothing to show.
#pragma once

#include "core/layout.h"

#include <QWidget>
#include <optional>

namespace tessreport {

class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    void setPage(Page page);
    void setMessage(const QString& text); // shown instead of a page
    void clear();
    // The width a message may take (the scroll area's viewport): it wraps inside it and the
    // view grows downwards, so a long reason is never cut.
    void setMessageWidth(int width);
    bool hasPage() const { return page.has_value(); }
    const Page* shownPage() const { return page ? &*page : nullptr; }
    const QString& message() const { return text; }

    // Screen pixels per millimetre, held between these two.
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 80.0;
    void setZoom(double pixelsPerMm);
    double zoom() const { return pxPerMm; }
    // Room around the page, in pixels.
    static constexpr int kMargin = 12;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void updateSize();
    QRect messageRect() const;
    std::optional<Page> page;
    QString text;
    int messageWidth = 400;
    double pxPerMm = 4;
};

} // namespace tessreport
