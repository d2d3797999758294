#pragma once
// Test entry points: make the application object, then put numbers back to
// "." (Qt switches LC_NUMERIC to the user's locale), then run the test class
// with its log past any capture of the standard streams.

#include "capture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <clocale>

#define PELVORA_TEST_MAIN_WITH(AppType, TestObject)                                                          \
    int main(int argc, char** argv) {                                                                        \
        AppType app(argc, argv);                                                                             \
        std::setlocale(LC_NUMERIC, "C");                                                                     \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return runTests(&tc, argc, argv);                                                                    \
    }

#define PELVORA_TEST_MAIN_CORE(TestObject) PELVORA_TEST_MAIN_WITH(QCoreApplication, TestObject)
#define PELVORA_TEST_MAIN_GUI(TestObject) PELVORA_TEST_MAIN_WITH(QApplication, TestObject)
