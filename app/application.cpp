#include "application.h"

#include "error_report.h"
#include "language.h"
#include "wheel_guard.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tessmark {

TessmarkApplication::TessmarkApplication(int& argc, char** argv)
    : QApplication(argc, argv) {
    // A CJK face that has Latin too, so both scripts share one look; the platform's default
    // otherwise picks a calligraphic face for Chinese on some desktops.
    QFont f = font();
    f.setFamilies(
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"), f.family()});
    setFont(f);

    // The program speaks Chinese whatever the desktop's language: Qt's own dialogs and buttons
    // (file dialog, Yes/No, context menus of the inputs) too, and the file dialog's dates and
    // file types. Values on labels never go through this locale (they use the C locale).
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* qt = new QTranslator(this);
    if (qt->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qt);
    installChinese({QStringLiteral("tessmark")});
    wheel_guard::install();
}

bool TessmarkApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        error_report::showCurrent(activeWindow());
        return false;
    }
}

} // namespace tessmark
