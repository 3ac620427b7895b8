// Shared main for every test program: a QApplication (offscreen) so that dialogs
// and pixmaps work, then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>
// A test may start this program again as a child process of its own.
#include "TestChild.h"

int main(int argc, char** argv)
{
    int childExit = 0;
    if (RunTestChildIfAsked(argc, argv, childExit))
        return childExit;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
