#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "ui/qt_translations.h"

// Widget tests need one application object; listing the tests needs none (and no display).
// Qt's own texts are Russian, as in the program.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    if (!::testing::GTEST_FLAG(list_tests)) {
        application = std::make_unique<QApplication>(argc, argv);
        vr52::LoadQtTranslations();
    }
    return RUN_ALL_TESTS();
}
