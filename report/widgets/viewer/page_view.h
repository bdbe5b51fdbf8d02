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
    std::optional<Page> page;
    QString text;
    double pxPerMm = 4;
};

} // namespace tessreport
