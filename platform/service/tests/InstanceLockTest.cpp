// The single-instance lock over a real lock file: one holder at a time, released with its
// holder, another user's file counted as another holder, other failures reported.

#include "service/InstanceLock.h"
#include "service/ServiceError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The braces are plain characters of the lock's file name, which is this text with .lock added.
const QString Name = QStringLiteral("{72949217-7B91-4DD4-ACC8-97D8A3D74C2A}");

TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo) {
    QTemporaryDir dir;
    TInstanceLock first(Name, dir.path());
    EXPECT_EQ(first.FileName(), dir.filePath(Name + QStringLiteral(".lock")));
    EXPECT_EQ(first.Acquire(), TInstanceLockState::Acquired);
    // A holder that asks again gets Acquired, not a conflict with itself.
    EXPECT_EQ(first.Acquire(), TInstanceLockState::Acquired);
    {
        TInstanceLock second(Name, dir.path());
        // The conflict shows even between two objects of one process.
        EXPECT_EQ(second.Acquire(), TInstanceLockState::HeldElsewhere);
        EXPECT_FALSE(second.Held());
    }
    first.Release();
    // The first object is still alive here, so it is Release, not destruction, that frees the
    // name.
    TInstanceLock third(Name, dir.path());
    EXPECT_EQ(third.Acquire(), TInstanceLockState::Acquired);
    // Another name is another lock.
    TInstanceLock other(QStringLiteral("other"), dir.path());
    EXPECT_EQ(other.Acquire(), TInstanceLockState::Acquired);
}

TEST(InstanceLock, AFileThatMayNotBeOpenedIsAnotherHoldersAndOtherFailuresAreErrors) {
    QTemporaryDir dir;
    TInstanceLock missingFolder(Name, dir.filePath(QStringLiteral("absent")));
    EXPECT_THROW(missingFolder.Acquire(), EServiceError);
    // A link is never followed.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("target")), dir.filePath(Name + QStringLiteral(".lock"))));
    // The link's target does not exist, so creating the lock file through the link would make it;
    // its absence afterwards shows that the link was not followed.
    TInstanceLock linked(Name, dir.path());
    EXPECT_THROW(linked.Acquire(), EServiceError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("target"))));

    // Root bypasses permission bits, so the refusal below cannot be produced for it.
    if (::geteuid() == 0) GTEST_SKIP() << "the administrator opens every file";
    QFile foreign(dir.filePath(QStringLiteral("foreign.lock")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    // With no permission bits even the owner is refused, as with another user's file.
    ASSERT_TRUE(foreign.setPermissions(QFileDevice::Permissions()));
    TInstanceLock denied(QStringLiteral("foreign"), dir.path());
    EXPECT_EQ(denied.Acquire(), TInstanceLockState::HeldElsewhere);
}

} // namespace
