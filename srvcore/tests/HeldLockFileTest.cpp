// Lock files between the site's programs: held while a process holds the advisory lock, free
// otherwise, whatever the file holds and however new it is; a holder killed lets go at once.

#include <srvcore/HeldLockFile.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class HeldLockFileTest : public ::testing::Test {
protected:
    QString LockName() const { return m_dir.filePath(QStringLiteral("counters.lock")); }
    void WriteLockFile(const QByteArray& bytes) const {
        QFile file(LockName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QTemporaryDir m_dir;
};

// What a crash leaves: the file just made, empty, or holding what no reader understands.
TEST_F(HeldLockFileTest, ALockFileNobodyHoldsIsTakenAtOnce) {
    for (const QByteArray& left :
         {QByteArray(), QByteArray("\xff\x00garbage", 9), QByteArray("4242\nhost\nServerHost\n")}) {
        WriteLockFile(left);
        THeldLockFile lock(LockName());
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(lock.TryLock(0)) << left.toStdString();
        EXPECT_LT(clock.elapsed(), 1000);
        lock.Unlock();
        EXPECT_FALSE(QFile::exists(LockName())) << "let go of, the file goes";
    }
}

TEST_F(HeldLockFileTest, AHeldLockWaitsThenSaysHeld) {
    THeldLockFile holder(LockName());
    ASSERT_TRUE(holder.TryLock(0));
    THeldLockFile other(LockName());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(other.TryLock(300));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(other.Error(), THeldLockFile::TError::Held);
    // The other programs' lock files of older builds hold the same advisory lock.
    QLockFile older(LockName());
    EXPECT_FALSE(older.tryLock(0));
    holder.Unlock();
    EXPECT_TRUE(other.TryLock(0));
    THeldLockFile third(LockName());
    EXPECT_FALSE(third.TryLock(0));
    other.Unlock();
    QLockFile qtHolder(LockName());
    ASSERT_TRUE(qtHolder.tryLock(0));
    EXPECT_FALSE(third.TryLock(0));
    EXPECT_EQ(third.Error(), THeldLockFile::TError::Held);
}

// A process that took the lock and is killed before it could let go or write anything.
TEST_F(HeldLockFileTest, AHolderKilledLetsGoAtOnce) {
    const QByteArray name = QFile::encodeName(LockName());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CREAT, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0) {
            const char one = '1';
            (void)!::write(ready[1], &one, 1);
        }
        for (;;)
            ::pause();
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    THeldLockFile lock(LockName());
    EXPECT_FALSE(lock.TryLock(0));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(QFile::exists(LockName())) << "the killed holder left its file";
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(lock.TryLock(0));
    EXPECT_LT(clock.elapsed(), 1000);
}

// A name that cannot be a lock file (a folder of that name) is no lock held by anybody.
TEST_F(HeldLockFileTest, ANameThatCannotBeOpenedSaysNoAccess) {
    ASSERT_TRUE(QDir().mkpath(LockName()));
    THeldLockFile lock(LockName());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(lock.TryLock(5000));
    EXPECT_LT(clock.elapsed(), 1000) << "no waiting for what will not change";
    EXPECT_EQ(lock.Error(), THeldLockFile::TError::NoAccess);
    EXPECT_FALSE(lock.ErrorText().isEmpty());
}

} // namespace
