// main() for GoogleTest programs that need Qt's application object: QCoreApplication, or with
// TESSMARK_GUI_TESTS a QApplication on the offscreen platform (fonts, painting, widgets).
#include "allocator.h"
#include <gtest/gtest.h>

#ifdef TESSMARK_GUI_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char** argv) {
    tessmark::tuneAllocator();
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TESSMARK_GUI_TESTS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
