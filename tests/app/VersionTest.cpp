/*
 * Checks how four version numbers become the displayed text and how that text joins the product
 * name in the window title. The fourth number appears only when it is not zero, as a Beta suffix.
 */
#include "app/core/Version.h"
#include "res/Messages.h"
#include <gtest/gtest.h>

TEST(Version, ProductVersionText)
{
    EXPECT_EQ(QString("1.1.0"), FormatProductVersion(1, 1, 0, 0));
    EXPECT_EQ(QString("1.1.0 Beta 3"), FormatProductVersion(1, 1, 0, 3));
    EXPECT_EQ(QString("2.10.7 Beta 12"), FormatProductVersion(2, 10, 7, 12));
    // This build is 1.1.0.0.
    EXPECT_EQ(QString("1.1.0"), GetProductVersionText());
}

TEST(Version, BlockAndTitle)
{
    _VERSION_INFO info;
    ASSERT_EQ(TRUE, LoadVersionInfo(&info));
    EXPECT_EQ(QString("Tessaly"), info.strProductName);
    EXPECT_EQ(QString("1.1.0"), info.strVersion);
    EXPECT_EQ(QString("1.1.0.0"), info.strFileVersion);
    EXPECT_FALSE(info.strCompanyName.isEmpty());
    EXPECT_FALSE(info.strLegalCopyright.isEmpty());
    EXPECT_EQ(QString("Tessaly (Version 1.1.0)"), MakeTitleText(&info, TRUE));

    // The title takes the version from the block as it stands, so changing the field is enough.
    info.strVersion = FormatProductVersion(1, 1, 0, 3);
    EXPECT_EQ(QString("Tessaly (Version 1.1.0 Beta 3)"), MakeTitleText(&info, TRUE));

    // Without a version block the title is string 105.
    EXPECT_EQ(QString("Tessaly"), MakeTitleText(&info, FALSE));
    // A null block gives the fallback even when the flag is TRUE.
    EXPECT_EQ(QString("Tessaly"), MakeTitleText(nullptr, TRUE));
    EXPECT_EQ(FALSE, LoadVersionInfo(nullptr));
}
