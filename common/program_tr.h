// The program's texts for users that are not written in Chinese already are written in English
// and translated by its catalog (i18n/tessmark_zh_CN.ts), which the windows always load. Said
// as ProgramTr::tr("...") so lupdate finds them also outside a QObject.
#pragma once

#include <QCoreApplication>

namespace tessmark {

struct ProgramTr {
    Q_DECLARE_TR_FUNCTIONS(tessmark)
};

} // namespace tessmark
