// The language of what a process says: the windows always speak Chinese, the command line and
// the print service follow the locale.
#pragma once

#include <QStringList>

namespace tessmark {

// True when the locale asks for Chinese: the first of LC_ALL, LC_MESSAGES and LANG that is set
// (the order the C library reads them in) starts with "zh".
bool chineseLocale();

// Installs the embedded zh_CN catalogs named (":/i18n/<name>_zh_CN.qm") into the running
// application. A catalog missing from the executable is a build fault, so it aborts.
void installChinese(const QStringList& catalogs);

// Qt's own texts in Chinese (QCommandLineParser's "Usage:", ...), from qt6-translations-l10n;
// English stays where it is not installed.
void installQtChinese();

} // namespace tessmark
