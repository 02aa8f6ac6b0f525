#pragma once
// The settings file of a catalog node, one per node and user, shared by every window of the node
// (the browser form, the view form, the procedure dialog, the pickers, the extensions); each
// writes its own sections:
//
//   section                  key                     value
//   "MDNode_Settings"        "BufferStream"          the browser's value list (byte stream)
//                            <bar name> + "_Width"   width of a navigation bar (only when > 0)
//                            "pgc" + page + "_Size"  height or width of a page panel of the
//                                                    record form view (removed without the page)
//                            "dgrOverView_Size"      height of the browser's overview grid
//   "MDNode_GridSettings"    (grid layout)           the browser's master grid
//   <grid> + "_Colors"       "RecordsInfo"           the colour rules of that grid (byte stream)
//   <grid>                   (grid layout)           the other grids of the items
//   "MDNode_Params"          (parameter values)      the form's parameter dialog
//   "MDNode_PropStorage"     (stored properties)     the form's property storage
//   "ImportSource_Params"    (parameter values)      the browser's import dialog
//   "ProcNode_Params"        (parameter values)      a procedure node's dialog
//   (bar layout sections)    (bar layout)            the form's bar manager
//
// The file is "<user's application data>/Profile/MDBROWSER/{GUID}.ini", read whole, changed in
// memory and written back at once (never half written). A byte stream is stored as two hexadecimal
// digits per byte. A stream that is damaged (odd length, a character that is no digit, longer than
// MaxSettingsStreamBytes) is refused before anything is made of it: the caller's section alone
// falls back to its defaults.

#include <corelib/IniFiles.h>
#include <variant/Guid.h>

#include <QByteArray>
#include <QString>
#include <memory>

namespace mdsettings {
inline const QString Settings = QStringLiteral("MDNode_Settings");
inline const QString BufferStream = QStringLiteral("BufferStream");
inline const QString WidthSuffix = QStringLiteral("_Width");
inline const QString OverViewSize = QStringLiteral("dgrOverView_Size");
inline const QString GridSettings = QStringLiteral("MDNode_GridSettings");
inline const QString ColorsSuffix = QStringLiteral("_Colors");
inline const QString RecordsInfo = QStringLiteral("RecordsInfo");
inline const QString Params = QStringLiteral("MDNode_Params");
inline const QString PropStorage = QStringLiteral("MDNode_PropStorage");
inline const QString ImportParams = QStringLiteral("ImportSource_Params");
inline const QString ProcParams = QStringLiteral("ProcNode_Params");
// "pgc" + page name + "_Size".
QString PageSizeKey(const QString& pageName);
} // namespace mdsettings

// The largest byte stream a settings file holds.
inline constexpr int MaxSettingsStreamBytes = 4 * 1024 * 1024;

// The node's file, its folder made when missing.
QString GetMDBrowserFileName(const TGUID& node);

// Hexadecimal text of bytes, and back; EReadError "Значение %1 в файле настроек повреждено" for a
// damaged text (see top).
QString SettingsStreamText(const QByteArray& bytes);
QByteArray SettingsStreamBytes(const QString& text, const QString& name = QString());

class TMDSettingsFile {
public:
    explicit TMDSettingsFile(const QString& fileName);
    const QString& FileName() const noexcept { return m_fileName; }
    TMemIniFile& Ini() noexcept { return *m_ini; }

    // The byte stream of a key; empty when the key is missing; EReadError when damaged.
    QByteArray ReadStream(const QString& section, const QString& key);
    void WriteStream(const QString& section, const QString& key, const QByteArray& bytes);
    // Writes the file back (atomically).
    void Update();

private:
    QString m_fileName;
    std::unique_ptr<TMemIniFile> m_ini;
};
