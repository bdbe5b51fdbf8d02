// The commands' icons, bundled with the component (resources/icons/breeze) so the viewer and
// the designer look the same under any desktop theme: one set, one size.
#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

namespace tessreport {

inline constexpr QSize kCommandIconSize(22, 22);

// `name` as in the icon theme: "document-print", "zoom-in", ...
inline QIcon commandIcon(const char* name) {
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

} // namespace tessreport
