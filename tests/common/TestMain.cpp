// Shared main for every test program: a QApplication (offscreen) so that dialogs
// and pixmaps work, the program's link notifier, then GoogleTest.
#include "link/LinkNotifier.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program does: the link's notices become messages.
    SetLinkNotifier(LinkMessageNotifier());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
