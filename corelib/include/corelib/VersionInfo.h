#pragma once
// Unit VersionInfo: the version resource of a file. Version resources are a Windows file
// feature; files here have none, so a TVersionInfo reports no resource, zero numbers and empty
// texts, and gives the file's modification time. A file that does not exist raises the system
// error (ESystemError). One object must not be shared between threads.

#include <QString>

class TVersionInfo {
public:
    explicit TVersionInfo(const QString& fileName);

    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName);
    bool HasVersionInfo() const { return false; }

    quint64 GetVersion() const { return 0; }
    int GetMajorVersion() const { return 0; }
    int GetMinorVersion() const { return 0; }
    int GetReleaseNumber() const { return 0; }
    int GetBuildNumber() const { return 0; }
    int GetLocaleID() const { return 0; }
    int GetCharSet() const { return 0; }
    QString GetLanguageName() const { return {}; }

    QString GetCompanyName() const { return GetVersionValue(QStringLiteral("CompanyName")); }
    QString GetFileDescription() const { return GetVersionValue(QStringLiteral("FileDescription")); }
    QString GetInternalName() const { return GetVersionValue(QStringLiteral("InternalName")); }
    QString GetLegalCopyright() const { return GetVersionValue(QStringLiteral("LegalCopyright")); }
    QString GetLegalTrademarks() const { return GetVersionValue(QStringLiteral("LegalTrademarks")); }
    QString GetComments() const { return GetVersionValue(QStringLiteral("Comments")); }
    QString GetOriginalFileName() const { return GetVersionValue(QStringLiteral("OriginalFileName")); }
    QString GetProductName() const { return GetVersionValue(QStringLiteral("ProductName")); }
    QString GetProductVersion() const { return GetVersionValue(QStringLiteral("ProductVersion")); }
    // Any string value of the resource; empty when absent.
    QString GetVersionValue(const QString& name) const;

    // The file's modification time as a date-time; raises the system error when it has none.
    double GetVerFileDateTime() const;

private:
    QString m_fileName;
};
