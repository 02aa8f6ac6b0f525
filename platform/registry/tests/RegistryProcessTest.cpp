// Several processes on one hive: each is a forked copy of this test that works and exits.
#include "registry/TRegistry.h"
#include "support/HiveFixture.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs `work` in a child process; its exit code is 0 when `work` answered true.
pid_t Spawn(const std::function<bool()>& work) {
    const pid_t pid = ::fork();
    // The child must end in `_exit`: returning would run the rest of the tests a second time, and
    // a normal exit would run handlers and flush buffers inherited from the parent. An exception
    // counts as failure.
    if (pid == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    // A child killed by a signal has no exit code and gives -1, so comparing with 0 catches
    // crashes too.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

using RegistryProcesses = HiveFixture;

TEST_F(RegistryProcesses, ValuesAndTypesOutliveTheProcessThatWroteThem) {
    const pid_t writer = Spawn([] {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(QStringLiteral("\\SOFTWARE\\VORNA\\4.0\\Applications\\App"), true)) return false;
        reg.WriteString(QStringLiteral("Caption"), QStringLiteral("Склад"));
        reg.WriteExpandString(QStringLiteral("FileName"), QStringLiteral("%InstallRoot%\\sklad.app"));
        reg.WriteInteger(QStringLiteral("Version"), 3);
        reg.WriteDateTime(QStringLiteral("Date"), 45000.5);
        return true;
    });
    // The writer has to be gone before the reader starts; its memory went with it, so what the
    // reader sees came through the file.
    ASSERT_EQ(ExitCode(writer), 0);

    const pid_t reader = Spawn([] {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        return reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\VORNA\\4.0\\Applications\\App")) &&
               reg.ReadString(QStringLiteral("Caption")) == QStringLiteral("Склад") &&
               reg.GetDataType(QStringLiteral("FileName")) == rdExpandString &&
               reg.GetDataType(QStringLiteral("Version")) == rdInteger && reg.ReadInteger(QStringLiteral("Version")) == 3 &&
               reg.GetDataType(QStringLiteral("Date")) == rdBinary && reg.ReadDateTime(QStringLiteral("Date")) == 45000.5;
    });
    EXPECT_EQ(ExitCode(reader), 0);
}

// If two writers loaded the same contents and each saved its own version, the later save would
// wipe out the earlier value and the count would fall short of 4 * 40 = 160.
TEST_F(RegistryProcesses, WritersAtTheSameTimeLoseNothing) {
    constexpr int Writers = 4;
    constexpr int ValuesEach = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        children.push_back(Spawn([w] {
            TRegistry reg;
            for (int i = 0; i < ValuesEach; ++i) {
                // All writers share one key and each also makes keys of its own.
                if (!reg.OpenKey(QStringLiteral("\\Shared"), true)) return false;
                reg.WriteInteger(QStringLiteral("w%1_%2").arg(w).arg(i), i);
                // Moves the current key away, so the next round has to open `\Shared` again; the
                // leading backslash makes that start from the root.
                if (!reg.OpenKey(QStringLiteral("\\Own%1\\K%2").arg(w).arg(i), true)) return false;
            }
            return true;
        }));
    }
    // The waiting begins after the last child has been started, or the writers would run one after
    // another.
    for (pid_t pid : children) EXPECT_EQ(ExitCode(pid), 0);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Shared")));
    QStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(names.size(), Writers * ValuesEach);
    for (int w = 0; w < Writers; ++w) {
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Own%1").arg(w)));
        // Replaces the names left from the former key, so the count covers K0 to K39 of this
        // writer alone.
        reg.GetKeyNames(names);
        EXPECT_EQ(names.size(), ValuesEach);
    }
}
