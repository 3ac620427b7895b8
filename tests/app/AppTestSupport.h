#pragma once
// A profile in a temporary folder for the length of one test.
#include "app/core/Profile.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TempProfile {
public:
    TempProfile()
    {
        EXPECT_TRUE(m_dir.isValid());
        SetProfileRoot(m_dir.path());
    }
    ~TempProfile() { SetProfileRoot(QString()); }
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
