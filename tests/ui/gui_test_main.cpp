// One QApplication for every widget test, themed as the program is, on the
// offscreen platform unless the environment chose another.

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/theme.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ombrix::ui::apply_theme(app);
    return RUN_ALL_TESTS();
}
