// The description of the running program that a client sends at login and the server keeps.

#include "corelib/Files.h"
#include "corelib/QzParams.h"
#include "corelib/VersionInfo.h"

#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <QVersionNumber>

#include <dlfcn.h>

namespace {

// The file of this library, found through the address of one of its functions.
QString BaseLibraryFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CreateApplicationInfoParams), &info) == 0 || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

void AddText(TParams& params, const char* name, const QString& value) {
    params.CreateParam(TFieldType::ftString, QLatin1String(name), TParamType::ptInput)->SetAsString(value);
}

void AddWord(TParams& params, const char* name, int value) {
    params.CreateParam(TFieldType::ftWord, QLatin1String(name), TParamType::ptInput)->SetAsWord(value);
}

void AddInteger(TParams& params, const char* name, int value) {
    params.CreateParam(TFieldType::ftInteger, QLatin1String(name), TParamType::ptInput)->SetAsInteger(value);
}

void AddDateTime(TParams& params, const char* name, double value) {
    params.CreateParam(TFieldType::ftDateTime, QLatin1String(name), TParamType::ptInput)->SetAsDateTime(value);
}

// The base library carries its version as build constants (the project's version), since
// shared libraries here have no version resource; the texts come from the file's version
// information.
void AddVersionRows(TParams& params) {
    const QString file = BaseLibraryFile();
    if (file.isEmpty()) return;
    const TVersionInfo info(file);
    const QVersionNumber version = QVersionNumber::fromString(QStringLiteral(VORNA_VERSION));
    AddText(params, "InternalName", info.GetInternalName());
    AddText(params, "OriginalName", info.GetOriginalFileName());
    AddText(params, "CompanyName", info.GetCompanyName());
    AddText(params, "LanguageName", info.GetLanguageName());
    AddText(params, "LegalCopyright", info.GetLegalCopyright());
    AddText(params, "LegalTrademarks", info.GetLegalTrademarks());
    AddText(params, "Description", info.GetFileDescription());
    AddText(params, "Comment", info.GetComments());
    AddWord(params, "MajorVersion", version.segmentAt(0));
    AddWord(params, "MinorVersion", version.segmentAt(1));
    AddWord(params, "ReleaseNumber", version.segmentAt(2));
    AddWord(params, "BuildNumber", version.segmentAt(3));
    AddDateTime(params, "CompileTime", info.GetVerFileDateTime());
}

// The kernel's version ("6.1.0-13-amd64" gives 6, 1 and 0).
QVersionNumber KernelVersion() { return QVersionNumber::fromString(QSysInfo::kernelVersion()); }

} // namespace

std::unique_ptr<TParams> CreateApplicationInfoParams() {
    auto params = std::make_unique<TParams>();
    const QString program = GetModuleFileName();
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty()) title = QFileInfo(program).completeBaseName();
    AddText(*params, "Title", title);
    AddText(*params, "FileName", program);
    AddVersionRows(*params);
    const QVersionNumber kernel = KernelVersion();
    // There is no Windows platform identifier here: 0 says "none of them".
    AddInteger(*params, "Win32Platform", 0);
    AddInteger(*params, "Win32MajorVersion", kernel.segmentAt(0));
    AddInteger(*params, "Win32MinorVersion", kernel.segmentAt(1));
    AddInteger(*params, "Win32BuildNumber", kernel.segmentAt(2));
    AddText(*params, "Win32CSDVersion", QSysInfo::prettyProductName());
    AddDateTime(*params, "StartTime", Now());
    AddText(*params, "ComputerName", GetComputerName());
    return params;
}
