// Shared main for every test program: a QApplication (offscreen) so that dialogs
// and pixmaps work, then GoogleTest, or a child process a test asked for.
#include "TestChild.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int childExit = 0;
    if (RunTestChildIfAsked(argc, argv, childExit))
        return childExit;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
