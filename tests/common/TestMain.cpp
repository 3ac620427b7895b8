// Shared main for every test program: a QApplication (offscreen) so that dialogs
// and pixmaps work, the program's link notifier, then GoogleTest. Around every test:
// modal dialogs are watched so that none stays open, and a file chooser the test did
// not answer fails it.
#include "common/ModalDriver.h"
#include "link/LinkNotifier.h"
#include "res/FileChooser.h"
#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>
// A test may start this program again as a child process of its own.
#include "TestChild.h"

namespace {
class ModalListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        SetFileChooserHandler([](const FileChoice& choice) -> QStringList {
            ADD_FAILURE() << "A file chooser (\"" << choice.caption.toStdString() << "\", "
                          << choice.filter.toStdString() << ") was opened with no answer from the test.";
            return {};
        });
        tsytest::BeginModalGuard();
    }
    // Runs before the result is printed: a watch still waiting fails this test.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        tsytest::EndModalGuard();
        SetFileChooserHandler({});
    }
};
} // namespace

int main(int argc, char** argv)
{
    int childExit = 0;
    if (RunTestChildIfAsked(argc, argv, childExit))
        return childExit;
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // Listing the tests (ctest's discovery) never needs a display either.
    if (listing || qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program does: the link's notices become messages.
    SetLinkNotifier(LinkMessageNotifier());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ModalListener);
    return RUN_ALL_TESTS();
}
