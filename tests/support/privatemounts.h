#pragma once
#include <QString>

// Rows that need a disk of their own (full, read-only) run again in a child process with a
// private mount namespace (unshare), where the test may mount a small tmpfs; a root user
// writes through any permission, so only real mounts make such disks.

// Set in the child process that runs inside its own mount namespace.
inline constexpr const char *PrivateMountsVariable = "ZANTRY_TEST_PRIVATE_MOUNTS";

bool inPrivateMounts();

struct PrivateMountsRun
{
    QString skipped; // why it could not run; empty when it ran
    bool passed = false;
    QString output;
};

// Runs the current test row of `testClass` again in a child with its own mount namespace.
PrivateMountsRun runRowInPrivateMounts(const QString &testClass);

// A tmpfs over `path` for as long as the object lives.
class SmallDisk
{
public:
    SmallDisk(const QString &path, int kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    bool makeReadOnly();

private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_error;
};

// Writes one file at `path` until its disk is full.
void fillDisk(const QString &path);
