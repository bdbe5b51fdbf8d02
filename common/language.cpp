#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

namespace tessmark {

bool chineseLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value[0] == 'z' && value[1] == 'h';
    }
    return false;
}

void installChinese(const QStringList& catalogs) {
    for (const QString& name : catalogs) {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (!t->load(QStringLiteral(":/i18n/%1_zh_CN.qm").arg(name)))
            qFatal("the translation catalog %s is not in this executable", qPrintable(name));
        QCoreApplication::installTranslator(t);
    }
}

void installQtChinese() {
    auto* t = new QTranslator(QCoreApplication::instance());
    if (t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"),
                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(t);
    else
        delete t;
}

} // namespace tessmark
