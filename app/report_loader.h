// Finds the report component (a Qt plugin) at run time and loads it: the program's side of
// report/api. Nothing of report/ is linked into the program.
#pragma once

#include "report_engine.h"

#include <QStringList>
#include <memory>

namespace tessmark {

namespace report_loader {

// File name of the plugin in every folder searched.
inline constexpr const char* kPluginFileName = "libtessreport.so";

// Places searched, in order: $TESSMARK_REPORT_COMPONENT, the per-user component folder, the
// system component folder, the folder of the executable.
QStringList searchPaths();
QString userComponentDir();
QString systemComponentDir();

// The loaded component; loads it on first use. Throws ReportComponentError naming every place
// searched and why each failed. A failed search is not remembered, so a later call after an
// installation tries again.
IReportComponent& component();

inline std::unique_ptr<IReportEngine> createEngine() {
    return component().createEngine();
}
inline IPrintViewer* createViewer(QWidget* parent) {
    return component().createViewer(parent);
}
inline IDesigner* createDesigner(QWidget* parent) {
    return component().createDesigner(parent);
}

} // namespace report_loader

} // namespace tessmark
