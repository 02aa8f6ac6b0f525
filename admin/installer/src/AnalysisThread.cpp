/*
 * Reads the listed packages one after another on the worker thread, the updates before the
 * applications, and announces each through FileDone. Results are written straight into the
 * caller's lines through references, so both lists must keep their size and stay alive until the
 * thread is joined. A file that cannot be read leaves its reason in its own line and the walk goes
 * on.
 */
#include "AnalysisThread.h"

#include "InstallerLog.h"

#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QFileInfo>

TAnalysisThread::TAnalysisThread(QString folder, TPackageLines& updates, TPackageLines& applications,
                                 QObject* parent)
    : QThread(parent), m_folder(std::move(folder)), m_updates(updates), m_applications(applications) {}

TAnalysisThread::~TAnalysisThread() {
    // The flag has to be set before wait(), or the join would last until the whole folder is read.
    Cancel();
    wait();
}

void TAnalysisThread::Analyse(TPackageLine& line, TQzInstallType expected) const {
    const QString path = m_folder + line.File;
    line.Package.reset();
    line.Problem.clear();
    if (!IsPlainPackageName(line.File) || !QFileInfo(path).isFile()) {
        line.Problem = SPackageNotFound;
        qCWarning(lcInstaller).noquote() << "Package file gone:" << path;
        return;
    }
    line.Age = PackageFileAge(path);
    try {
        auto package = std::make_unique<TAppSetup>(m_folder, line.File);
        if (package->GetInstallType() != expected) {
            // Problem stays empty here, which is how FillList tells this line from a damaged file.
            qCInfo(lcInstaller) << "Package of the other install type left out:" << path;
            return;
        }
        line.Package = std::move(package);
    } catch (const std::exception& e) {
        line.Problem = PackageProblemText(path, e);
        qCWarning(lcInstaller).noquote() << "Package not readable:" << path << "-" << ExceptionText(e);
    }
}

void TAnalysisThread::run() {
    int count = 0;
    for (TPackageLines* lines : {&m_updates, &m_applications}) {
        const TQzInstallType expected = lines == &m_updates ? itUpdate : itInstall;
        for (TPackageLine& line : *lines) {
            if (BeforeFile && !Cancelled()) BeforeFile(count);
            if (Cancelled()) {
                Q_EMIT Finished();
                return;
            }
            Analyse(line, expected);
            ++count;
            if (line.Package)
                Q_EMIT FileDone(count, count - 1, true, line.Package->GetIcon(0), line.Package->GetIcon(1));
            else
                Q_EMIT FileDone(count, count - 1, false, QByteArray(), QByteArray());
        }
    }
    Q_EMIT Finished();
}
