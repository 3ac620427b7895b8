// The tests' modal dialog driver: a dialog that does not come, or that stays open, fails
// the test within the bound and is closed, so that the modal loop returns.
#include "common/ModalDriver.h"
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Each test sets up a watch with WhenModal or WhileModal and then enters exec, which blocks until
// the watch closes the dialog. When the bound runs out the driver reports a non-fatal failure and
// rejects the dialog, so exec still returns. The failure tests catch that report and compare its
// text, in which this bound appears.
constexpr int kShortBoundMs = 300;

TEST(ModalDriver, RunsTheStepOnTheAwaitedDialog)
{
    bool seen = false;
    tsytest::WhenModal<QDialog>([](QDialog* d) { d->done(7); }, &seen, kShortBoundMs);
    QDialog dlg;
    EXPECT_EQ(dlg.exec(), 7);
    EXPECT_TRUE(seen);
}

TEST(ModalDriver, ADialogOfAnotherKindFailsTheTestAndIsClosed)
{
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("stuck"));
    // Starts as true, so the false checked below shows that the driver wrote it.
    bool seen = true;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            tsytest::WhenModal<QMessageBox>([](QMessageBox* box) { box->accept(); }, &seen, kShortBoundMs);
            result = dlg.exec();
        },
        "No modal QMessageBox came up within 300 ms; QDialog \"stuck\" was open instead and is closed now");
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_FALSE(seen);
}

TEST(ModalDriver, ADialogTheStepLeavesOpenFailsTheTestAndIsClosed)
{
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("left open"));
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            tsytest::WhenModal<QDialog>([](QDialog*) {}, nullptr, kShortBoundMs);
            result = dlg.exec();
        },
        "QDialog \"left open\" was still open 300 ms after the test handled it");
    EXPECT_EQ(result, int(QDialog::Rejected));
}

TEST(ModalDriver, WatchesTakeTheirDialogsInTurn)
{
    std::vector<int> order;
    // Both watches are set before either dialog runs; the second must wait its turn and not take
    // the first dialog.
    tsytest::WhenModal<QDialog>(
        [&](QDialog* d) {
            order.push_back(1);
            d->done(1);
        },
        nullptr, kShortBoundMs);
    tsytest::WhileModal<QDialog>(
        [&](QDialog* d) {
            order.push_back(2);
            d->done(2);
            return true;
        },
        kShortBoundMs);
    QDialog first;
    EXPECT_EQ(first.exec(), 1);
    QDialog second;
    EXPECT_EQ(second.exec(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

} // namespace
