// A fixture with its own temporary folder, removed after the test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace kasro::test {

class TempDirTest : public ::testing::Test {
protected:
    QString tempPath(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString tempDir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

}  // namespace kasro::test
