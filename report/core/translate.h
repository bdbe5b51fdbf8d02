// The component's texts for users are written in English and translated by its catalog
// (i18n/tessreport_zh_CN.ts). Code that is no QObject says them as Tr::tr("...") so lupdate
// finds them; the windows load the catalog always, tessmark-print under a Chinese locale.
#pragma once

#include <QCoreApplication>

namespace tessreport {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(tessreport)
};

} // namespace tessreport
