// tessmark-print's own texts are written in English and translated by its catalog
// (i18n/tessmark_print_zh_CN.ts), loaded when the locale is Chinese. Said as PrintTr::tr("...")
// so lupdate finds them also outside a QObject.
#pragma once

#include <QCoreApplication>

namespace tessmark {

struct PrintTr {
    Q_DECLARE_TR_FUNCTIONS(tessmark_print)
};

} // namespace tessmark
