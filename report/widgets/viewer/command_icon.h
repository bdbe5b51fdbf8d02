// The commands' icons, bundled with the component (resources/icons/breeze) so the viewer and
// the designer look the same under any desktop theme: one set, one size.
#pragma once

#include <QHash>
#include <QIcon>
#include <QSize>
#include <QString>

namespace tessreport {

inline constexpr QSize kCommandIconSize(22, 22);

// `name` as in the icon theme: "document-print", "zoom-in", ... One icon per name for the whole
// process: Qt's pixmap cache keeps the pixmaps drawn from an SVG icon under that icon's own key,
// so icons made anew for each window would leave a new set there every time a window opens
// (about 55 KB per designer window, until the cache's 10 MB limit).
inline QIcon commandIcon(const char* name) {
    static QHash<QString, QIcon> made; // the GUI thread's
    const QString path = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
    auto it = made.constFind(path);
    if (it == made.constEnd())
        it = made.insert(path, QIcon(path));
    return *it;
}

} // namespace tessreport
