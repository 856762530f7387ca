#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

// Widget tests need one application object; listing the tests needs none (and no display).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> application;
    if (!::testing::GTEST_FLAG(list_tests))
        application = std::make_unique<QApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
