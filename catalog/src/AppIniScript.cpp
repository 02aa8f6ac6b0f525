// The ini script of a catalog, applied by an installation to the ini files of the client Bin
// folder:
//   :name:            finishes the current file and starts that one (a plain file name; backed
//                     up first), the section reset
//   [section]         the current section
//   [-section]        erases the section; its key lines are ignored up to the next section or file
//   key=value         writes the value (in the DB connections file: queues the extracted SQL
//                     script named value under the section instead)
//   -key=value        deletes the key
//   text              adds the bare line to the section unless it holds it
//   -text             removes the bare line from the section
// Empty lines and lines before the first file are ignored. A finished file is saved with the
// trailing "=" of its lines dropped (bare lines are kept as keys without value until then) and
// recorded under "Измененные файлы".

#include "AppFileFormat.h"
#include "catalog/QzAppContents.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>

#include <QFileInfo>
#include <memory>

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsBareLine(const QString& line, const QString& text) {
    return SameName(line.trimmed(), text) || SameName(line.trimmed(), text + u'=');
}

bool IsSection(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(u'[') && t.endsWith(u']');
}

void RemoveBareLine(TMemIniFile& ini, const QString& section, const QString& text) {
    QStringList lines;
    ini.GetStrings(lines);
    bool inside = false;
    for (int i = 0; i < lines.size();) {
        if (IsSection(lines[i])) inside = SameName(lines[i].trimmed().mid(1).chopped(1).trimmed(), section);
        if (inside && !IsSection(lines[i]) && IsBareLine(lines[i], text))
            lines.removeAt(i);
        else
            ++i;
    }
    ini.SetStrings(lines);
}

} // namespace

void TQzAppContents::UpdateIniFiles() {
    const TDeskClientSettings& settings = DeskClientSettings();
    const QString binFolder = settings.GetPaths(fdBin);
    const QString connections =
        QFileInfo(settings.GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile))).absoluteFilePath();
    std::unique_ptr<TMemIniFile> ini;
    QString section;
    bool erasing = false;
    bool connectionsFile = false;

    auto finish = [&] {
        if (!ini) return;
        QStringList lines;
        ini->GetStrings(lines);
        for (QString& line : lines)
            if (line.endsWith(u'=')) line.chop(1);
        ini->SetStrings(lines);
        ini->UpdateFile();
        AddInstalledFile(ini->FileName(), aftModFiles);
        ini.reset();
    };

    for (const QString& raw : GetIniFiles()) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.size() >= 2 && line.startsWith(u':') && line.endsWith(u':')) {
            finish();
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (!IsPlainFileName(name))
                throw EQzAppContentsError(
                    QStringLiteral("Недопустимое имя ini-файла \"%1\" в сценарии установки").arg(name));
            if (const QString refusal = TargetRefusal(binFolder, name); !refusal.isEmpty())
                throw EQzAppContentsError(
                    QStringLiteral("Ini-файл \"%1\" не изменён: %2").arg(name, refusal));
            const QString path = binFolder + name;
            DoSaveOldFile(path);
            ini = std::make_unique<TMemIniFile>(path);
            connectionsFile = SameName(QFileInfo(path).absoluteFilePath(), connections);
            section.clear();
            erasing = false;
            continue;
        }
        if (!ini) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            erasing = section.startsWith(u'-');
            if (erasing) {
                section = section.mid(1);
                ini->EraseSection(section);
            }
            continue;
        }
        if (erasing) continue;
        const bool removing = line.startsWith(u'-');
        const QString body = removing ? line.mid(1) : line;
        const qsizetype eq = body.indexOf(u'=');
        if (eq >= 0) {
            const QString key = body.left(eq).trimmed();
            const QString value = body.mid(eq + 1).trimmed();
            if (removing)
                ini->DeleteKey(section, key);
            else if (connectionsFile) {
                if (const QByteArray* script = FindSQLStream(value)) m_queued.emplace_back(section, *script);
            } else
                ini->WriteString(section, key, value);
        } else if (removing) {
            RemoveBareLine(*ini, section, body.trimmed());
        } else {
            QStringList held;
            ini->ReadSectionValues(section, held);
            if (std::none_of(held.begin(), held.end(), [&](const QString& h) { return IsBareLine(h, body); }))
                ini->WriteString(section, body, QString());
        }
    }
    finish();
}
