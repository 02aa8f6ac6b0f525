#include "AnalysisThread.h"

#include "InstallerLog.h"

#include <variant/Exceptions.h>

#include <QFileInfo>

TAnalysisThread::TAnalysisThread(QString folder, TPackageLines& updates, TPackageLines& applications,
                                 QObject* parent)
    : QThread(parent), m_folder(std::move(folder)), m_updates(updates), m_applications(applications) {}

TAnalysisThread::~TAnalysisThread() {
    Cancel();
    wait();
}

std::unique_ptr<TAppSetup> TAnalysisThread::Analyse(const TPackageLine& line, TQzInstallType expected) const {
    const QString path = m_folder + line.File;
    if (!IsPlainPackageName(line.File) || !QFileInfo(path).isFile()) return nullptr;
    try {
        auto package = std::make_unique<TAppSetup>(m_folder, line.File);
        if (package->GetInstallType() != expected) {
            qCInfo(lcInstaller) << "Package of the other install type left out:" << path;
            return nullptr;
        }
        return package;
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const Exception*>(&e);
        qCWarning(lcInstaller).noquote()
            << "Package left out:" << path << "-" << (error ? error->Message() : QString::fromUtf8(e.what()));
        return nullptr;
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
            line.Package = Analyse(line, expected);
            ++count;
            if (line.Package)
                Q_EMIT FileDone(count, count - 1, true, line.Package->GetIcon(0), line.Package->GetIcon(1));
            else
                Q_EMIT FileDone(count, count - 1, false, QByteArray(), QByteArray());
        }
    }
    Q_EMIT Finished();
}
