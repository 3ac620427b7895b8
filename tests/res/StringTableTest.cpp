/*
 * Checks that a message shown by id leaves its English text in g_strMessage and returns the
 * recorded answer.
 */
#include "common/MessageRecorder.h"
#include <gtest/gtest.h>

TEST(Messages, ShowLoadsTextIntoSharedMessageAndReportsAnswer)
{
    MessageRecorder rec;
    rec.Answer(IDNO);
    std::vector<unsigned> ids = AllStringIds();
    ASSERT_FALSE(ids.empty());
    unsigned id = ids.front();
    EXPECT_EQ(IDNO, TsyMessageBox(id, MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(EnglishStringId(id), g_strMessage);
    ASSERT_EQ(1u, rec.Messages().size());
    EXPECT_EQ(id, rec.Messages()[0].id);
    EXPECT_EQ(unsigned(MB_YESNO | MB_ICONQUESTION), rec.Messages()[0].type);
}

TEST(Messages, UnknownIdGivesEmptyText)
{
    // An id missing from the table gives an empty string, not an error.
    EXPECT_TRUE(LoadStringId(999999).isEmpty());
}
