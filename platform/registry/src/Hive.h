#pragma once
// One hive file and what this process last read of it. The lock `m_mutex` guards the cached
// tree and the file handle; writers in other processes are kept apart by the lock file.

#include "registry/Registry.h"

#include <functional>
#include <mutex>
#include <sys/types.h>

class Hive {
public:
    // The hive of a root, as the environment names its file now (one object per file).
    static Hive& Of(RegRoot root);

    // Runs `read` on the hive as the file holds it now.
    template <class F>
    auto Read(F&& read) {
        std::lock_guard lock(m_mutex);
        Refresh();
        return read(static_cast<const RegTree&>(m_tree));
    }
    // Applies `change` to the file's current contents under the writers' lock and saves the
    // result atomically when `change` answers true (it answers false when nothing changed).
    void Change(const std::function<bool(RegTree&)>& change);

    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

private:
    Hive(QString fileName, bool machine) : m_fileName(std::move(fileName)), m_machine(machine) {}

    struct Signature {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long mtimeSec = 0;
        long mtimeNsec = 0;
        bool operator==(const Signature&) const = default;
    };

    void Refresh();
    void Load();
    void Save(const RegTree& tree);
    [[noreturn]] void Fail(const QString& what, int error) const;

    const QString m_fileName;
    const bool m_machine;
    std::mutex m_mutex;
    RegTree m_tree;
    bool m_loaded = false;
    Signature m_signature;
    // The file last read stays open, so that its inode number cannot be reused by a later save
    // and a replaced file is always told apart from the one in the cache.
    int m_fd = -1;
};
