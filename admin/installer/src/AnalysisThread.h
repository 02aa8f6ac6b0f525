#pragma once
// The analysis of a package folder on a worker thread: for every listed name the package is read
// (TAppSetup) and kept when its install type is the one of its list (".upd": itUpdate, ".app":
// itInstall); a file that cannot be read keeps, instead of a package, the reason its row shows.
// The worker owns the lines' packages until it has ended; the window reads them only
// after Finished. After each name, FileDone carries the count so far and the package's icon bytes
// to the window's thread (queued), which adds the pictures there.
//
// Cancel asks the worker to stop before its next name; the destructor cancels and joins, so the
// lines outlive every use the worker makes of them.

#include "AppSetup.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct TPackageLine {
    QString Name; // as listed, trimmed and upper-cased: what the list shows
    QString File; // the name on disk
    std::unique_ptr<TAppSetup> Package;
    // Why the file gave no package, in the user's words; empty when it did or when it is a
    // package of the other list's type (which gets no row).
    QString Problem = {};
    qint32 Age = -1; // PackageFileAge
};
using TPackageLines = std::vector<TPackageLine>;

class TAnalysisThread : public QThread {
    Q_OBJECT
public:
    TAnalysisThread(QString folder, TPackageLines& updates, TPackageLines& applications,
                    QObject* parent = nullptr);
    ~TAnalysisThread() override;

    void Cancel() noexcept { m_cancelled.store(true); }
    bool Cancelled() const noexcept { return m_cancelled.load(); }

    // Called on the worker before each name (its index over both lists); tests hold the worker
    // mid-analysis with it.
    std::function<void(int index)> BeforeFile;

Q_SIGNALS:
    // `line` indexes the updates, then the applications; `kept`: the name got a package, whose
    // icon files follow (empty when it has none).
    void FileDone(int count, int line, bool kept, const QByteArray& largeIcon, const QByteArray& smallIcon);
    // The walk is over (also after a cancel).
    void Finished();

protected:
    void run() override;

private:
    // Reads the line's package; none when the file is missing or unreadable (the line's Problem
    // says why) or of the other type.
    void Analyse(TPackageLine& line, TQzInstallType expected) const;

    QString m_folder;
    TPackageLines& m_updates;
    TPackageLines& m_applications;
    std::atomic<bool> m_cancelled{false};
};
