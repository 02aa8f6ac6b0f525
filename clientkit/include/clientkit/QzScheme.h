#pragma once
// Unit QzScheme: property schemes. A scheme is a named set of stored property values per
// component class ("entries"), laid over the components of a form when the form is shown, so
// that every grid, panel or editor of a kind can be restyled at once. Each entry has a key
// (normally a class name), a property stream (PropertyRecords.h), a description and an optional
// JPEG preview.
//
// The scheme stream (a ".qzf" file of the Schemes folder), in the filer's value encoding
// (Filer.h):
//
//   string   "QzScheme"
//   string   version: "1.01" when written; "1.00" (no preview list) or "1.01" read
//   byte 1   the entry list:
//     per entry   string key, integer N, N raw bytes of its property stream
//   byte 0
//   byte 1   the preview list (version "1.01" only):
//     per entry   string description, integer M, M raw bytes of a JPEG file (M = 0: no preview)
//   byte 0
//   byte 0   closing byte, not read
//
// Forms here are Qt windows and components their descendant objects. The components a form
// owns directly are the named objects in it (an object name set, not one of Qt's own "qt_"
// parts); the parts that components make for themselves (unnamed objects, Qt's "qt_" objects)
// are styled only with RecursiveExecute. A window inside the form is left to its own scheme.

#include <variant/Exceptions.h>
#include <variant/TObject.h>

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

VORNA_EXCEPTION(EQzSchemeError, Exception)

inline const QString SCHEME_COMPONENT_NAME = QStringLiteral("__QzScheme");
inline const QString QzSchemeVersion = QStringLiteral("1.01");
inline const QString QzSchemeSignature = QStringLiteral("QzScheme");
inline const QString SInvalidSchemeSignature = QStringLiteral("Invalid scheme signature!");
inline const QString SUnknownSchemeVersion = QStringLiteral("Unknown scheme version: %1!");

using TSchemeNotifyEvent = std::function<void(QObject* sender)>;

// Called by every scheme after it was executed, before the scheme's own OnExecute.
extern TSchemeNotifyEvent GlobalOnSchemeExecute;

// A component of its form, and an object scripts may hold (a reference kept past the scheme's
// life reads back as nil).
class TQzScheme : public QObject, public TObject {
    Q_OBJECT
public:
    // Active, not recursive, previews not loaded, no entries.
    explicit TQzScheme(QObject* owner = nullptr);
    ~TQzScheme() override;
    QString ClassName() const override { return QStringLiteral("TQzScheme"); }

    // Apply the scheme whenever the owner form is shown (once Loaded has hooked the form).
    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // The file Execute loads first, when it is set and exists.
    QString SchemeFile() const { return m_schemeFile; }
    void SetSchemeFile(const QString& fileName) { m_schemeFile = fileName; }
    bool RecursiveExecute() const { return m_recursiveExecute; }
    void SetRecursiveExecute(bool recursive) { m_recursiveExecute = recursive; }
    // Read descriptions and previews when loading.
    bool LoadPreviews() const { return m_loadPreviews; }
    void SetLoadPreviews(bool load) { m_loadPreviews = load; }
    TSchemeNotifyEvent OnExecute;

    // Entries by index (EListError outside the list).
    int GetCount() const { return int(m_entries.size()); }
    QString GetClassNames(int index) const;
    // Renames the key; the description stays.
    void SetClassNames(int index, const QString& key);
    const QByteArray& GetStreamScheme(int index) const;
    // The preview decoded; a null image when the entry has none.
    QImage GetPreviews(int index) const;
    // The preview as the JPEG file it is stored as; empty when none.
    const QByteArray& GetPreviewData(int index) const;
    // Stores the image as JPEG; a null image removes the preview.
    void SetPreviews(int index, const QImage& image);
    QString GetDescriptions(int index) const;
    void SetDescriptions(int index, const QString& text);

    // After the form that holds the scheme is built: hooks the form's show (SetEvents).
    void Loaded();
    // When the owner is a form, applies the scheme every time the form is shown.
    void SetEvents();

    // Loads SchemeFile when set and present; then styles the components of the owner form
    // (see above; the form itself is not styled); then DoExecute.
    void Execute();
    // Lays the entry whose key is the component's class name over the component.
    void SetComponentScheme(QObject* component);
    // Reads a property stream into the object.
    static void ReadPropsFromStream(QObject& object, QIODevice& stream);

    // A new entry with a copy of the whole stream as its property stream; the key is `name`, or
    // the object's class name when `name` is empty. -1 when object or stream is missing or the
    // key exists (ignoring case); else the new index.
    int AddFromStream(QIODevice* stream, QObject* object, const QString& name, const QImage* preview);
    // A new entry with a property stream of the listed published properties of the object
    // (WritePropertyRecords of PropertyRecords.h); -1 without object or names. `extra` is not
    // used.
    int AddFromStrings(const QStringList* propNames, QObject* object, const QString& name,
                       const QImage* preview, const QStringList* extra = nullptr);
    int AddFromArray(const QStringList& propNames, QObject* object, const QString& name,
                     const QImage* preview);
    void Delete(int index);
    void Clear();
    // The index of a key (ignoring case), -1 when absent.
    int IndexOf(const QString& key) const;
    int IndexOfName(const QString& key) const { return IndexOf(key); }

    // EFOpenError / EFCreateError when the file cannot be opened or created.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    // Replaces every entry. EQzSchemeError SInvalidSchemeSignature or SUnknownSchemeVersion,
    // EReadError for a stream that breaks off or is malformed; the scheme is then empty.
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;

protected:
    // GlobalOnSchemeExecute, then OnExecute, each with this scheme.
    virtual void DoExecute();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TEntry {
        QString Key;
        QByteArray Props;
        QString Description;
        QByteArray Preview; // a JPEG file
    };
    const TEntry& Entry(int index) const;
    TEntry& Entry(int index);
    void FormShow();
    void ExecuteOver(const QObject& parent, const QObject& form);

    bool m_active = true;
    QString m_schemeFile;
    bool m_recursiveExecute = false;
    bool m_loadPreviews = false;
    QObject* m_hookedForm = nullptr;
    std::vector<TEntry> m_entries;
};

// Styles a component by the scheme of its form: the form's own scheme (the component named
// SCHEME_COMPONENT_NAME), else a scheme loaded for this call from the user's scheme file when it
// exists. A form is styled whole (Execute); any other component alone. The form is the component
// itself when it is a window, else the window it is in; for an object that is no widget, its
// owner when that is a window. Nothing happens without one. Errors reach the caller.
void SetComponentScheme(QObject* component);
