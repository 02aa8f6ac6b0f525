// Report template names relative to the templates folder, the global dictionaries script and the
// tree of the providers' datasets.

#include "ViewRunLog.h"
#include "viewrun/UserRepClasses.h"

#include <corelib/ConsoleSettings.h>
#include <dataclient/QzProviders.h>
#include <dataset/DataSet.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTreeWidget>

namespace {

constexpr int cUnitsFolder = 0;
constexpr int cReportTemplatesFolder = 17;

// Stored names may separate folders with "\".
QString WithSlashes(QString name) {
    return name.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Brings both sides of a comparison to one form: forward slashes, no trailing slash, "." and ".."
// resolved.
QString FolderPath(const QString& folder) {
    return QDir::cleanPath(WithSlashes(folder));
}

} // namespace

// Shortens a name just when the file lies directly in the templates folder, compared without
// regard to case. With templates in C:/Rep, "c:\rep\a.frf" becomes "a.frf", while
// "C:\Rep\Sub\a.frf" comes back as given.
QString GetRelativeReportFileName(const QString& fileName) {
    const QFileInfo file(WithSlashes(fileName));
    const QString templates = FolderPath(DeskClientSettings().GetCommonFullPath(cReportTemplatesFolder));
    if (FolderPath(file.path()).compare(templates, Qt::CaseInsensitive) == 0) return file.fileName();
    return fileName;
}

// The way back: a bare name gets the templates folder in front, one with a slash of either kind is
// returned untouched. The folder is joined without adding a separator, so it must end with one.
QString GetFullReportFileName(const QString& fileName) {
    const QString name = WithSlashes(fileName);
    if (name.contains(QLatin1Char('/'))) return fileName;
    return DeskClientSettings().GetCommonFullPath(cReportTemplatesFolder) + name;
}

// Answers the file name in every case; a failed write is just logged, so callers cannot take the
// name as proof that the file exists.
QString GetEndUserScriptFileName() {
    const QString fileName = DeskClientSettings().GetCommonFullPath(cUnitsFolder) + QStringLiteral("GlobalDictionaries.pas");
    // An existing script is left alone, which keeps the user's edits.
    if (QFile::exists(fileName)) return fileName;
    static const char* const skeleton[] = {
        "procedure GetUserDictList(List: TStringList);",
        "begin",
        " with List do begin",
        "   Add('<Param Name>');",
        " end;",
        "end;",
        "",
        "function GetUserParam(Param: TQzParam): string;",
        "begin",
        "{",
        "  1. Use Param.Tag for dictionary type identification",
        "  2. Result assign to Param.Value",
        "   - Use DictBroker (TQzConnection) to connect to server",
        "   - Use DictDataset(TQzClientDataset) to access to data",
        "}",
        "end;",
    };
    // QSaveFile puts the text in place on commit, so a failed write leaves no half-written script.
    // The folder is made first, as open does not create it.
    QSaveFile file(fileName);
    if (QDir().mkpath(QFileInfo(fileName).path()) && file.open(QIODevice::WriteOnly)) {
        for (const char* line : skeleton) {
            file.write(line);
            file.write("\n");
        }
        if (file.commit()) return fileName;
    }
    qCWarning(lcViewRun) << "the global dictionaries script could not be written:" << fileName << file.errorString();
    return fileName;
}

void FillDataSetsTree(const TProviders& providers, QTreeWidget& tree) {
    tree.clear();
    for (int i = 0; i < providers.Count(); ++i) {
        TProviderItem* item = providers.Items(i);
        TDataSet* data = item ? item->GetDataSet() : nullptr;
        // Without a dataset the provider is skipped together with its nested datasets.
        if (!data) continue;
        auto* top = new QTreeWidgetItem(&tree, {data->Name()});
        // The item carries a bare pointer that it does not own; it must not be used after the
        // dataset is gone.
        top->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(data)));
        for (int n = 0; n < item->GetNestedDataSetCount(); ++n) {
            TDataSet* nested = item->GetNestedDataSets(n);
            auto* child = new QTreeWidgetItem(top, {nested->Name()});
            child->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(nested)));
        }
    }
}
