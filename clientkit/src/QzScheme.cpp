/*
 * Keeps a list of recorded property sets and applies them to a form's components by class name.
 * Showing the owner form starts a run through an event filter: the scheme file is loaded if it
 * exists, the form's object tree is walked, components whose class has an entry get its
 * properties, and the notify handlers come last. Entries are made from live objects or streams and
 * are stored in a format that opens with a signature and a version. A free function does the same
 * for a single component.
 */
#include "clientkit/QzScheme.h"

#include "clientkit/PropertyRecords.h"
#include "clientkit/WidgetProperties.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/Filer.h>
#include <corelib/Persistent.h>
#include <coreui/QzDialogs.h>
#include <variant/ExceptionText.h>
#include <variant/SaveFileCommit.h>

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QWidget>
#include <memory>

TSchemeNotifyEvent GlobalOnSchemeExecute;

namespace {

const QString Version100 = QStringLiteral("1.00");

bool IsForm(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow();
}

// The window a component is in: the component itself when it is one; for an object that is no
// widget, the window of its owner.
QWidget* FormOf(QObject& component) {
    if (auto* widget = qobject_cast<QWidget*>(&component)) return widget->window();
    auto* owner = qobject_cast<QWidget*>(component.parent());
    return owner ? owner->window() : nullptr;
}

// A component its form's author placed: it has a name, and not one of Qt's own parts.
bool IsNamedComponent(const QObject& object) {
    const QString name = object.objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// A null image gives empty bytes, which stand for "no preview" in an entry; a failed write throws.
QByteArray EncodeJpeg(const QImage& image) {
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(image))
        throw EQzSchemeError(QStringLiteral("Не удалось сохранить образец схемы в формате JPEG: %1")
                                 .arg(writer.errorString()));
    return bytes;
}

} // namespace

TQzScheme::TQzScheme(QObject* owner) : QObject(owner) {}

TQzScheme::~TQzScheme() {
    Clear();
}

// Range check shared by the index accessors: with 3 entries, 0 to 2 pass, while -1 and 3 throw
// EListError.
const TQzScheme::TEntry& TQzScheme::Entry(int index) const {
    if (index < 0 || index >= GetCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_entries[size_t(index)];
}

TQzScheme::TEntry& TQzScheme::Entry(int index) {
    return const_cast<TEntry&>(std::as_const(*this).Entry(index));
}

QString TQzScheme::GetClassNames(int index) const {
    return Entry(index).Key;
}

void TQzScheme::SetClassNames(int index, const QString& key) {
    Entry(index).Key = key;
}

const QByteArray& TQzScheme::GetStreamScheme(int index) const {
    return Entry(index).Props;
}

// Decoded anew at each call. A missing preview, or bytes that do not decode, gives a null image.
QImage TQzScheme::GetPreviews(int index) const {
    QImage image;
    const QByteArray& jpeg = Entry(index).Preview;
    if (!jpeg.isEmpty()) image.loadFromData(jpeg, "JPEG");
    return image;
}

const QByteArray& TQzScheme::GetPreviewData(int index) const {
    return Entry(index).Preview;
}

void TQzScheme::SetPreviews(int index, const QImage& image) {
    TEntry& entry = Entry(index);
    entry.Preview = EncodeJpeg(image);
}

QString TQzScheme::GetDescriptions(int index) const {
    return Entry(index).Description;
}

void TQzScheme::SetDescriptions(int index, const QString& text) {
    Entry(index).Description = text;
}

void TQzScheme::Loaded() {
    SetEvents();
}

// Hooks the owner if it is a window, and lets go of a form hooked earlier, so that one form at a
// time can start the scheme.
void TQzScheme::SetEvents() {
    QObject* owner = parent();
    if (!IsForm(owner) || owner == m_hookedForm) return;
    if (m_hookedForm) m_hookedForm->removeEventFilter(this);
    m_hookedForm = owner;
    owner->installEventFilter(this);
}

bool TQzScheme::eventFilter(QObject* watched, QEvent* event) {
    // A show the window system reports (a window brought back from an icon) is no new show.
    if (watched == m_hookedForm && event->type() == QEvent::Show && !event->spontaneous()) FormShow();
    return false;
}

void TQzScheme::FormShow() {
    if (!m_active) return;
    // The form shows all the same; the user is told what went wrong.
    try {
        Execute();
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
}

// The order matters: the file replaces the entries before they are applied, and the handlers run
// last, so they can override what the scheme set. With an owner that is no window the walk is
// skipped but the handlers still run. Exceptions go to the caller; FormShow turns them into a
// message.
void TQzScheme::Execute() {
    if (!m_schemeFile.isEmpty() && QFile::exists(m_schemeFile)) LoadFromFile(m_schemeFile);
    if (const QObject* form = parent(); IsForm(form)) ExecuteOver(*form, *form);
    DoExecute();
}

// Goes depth first, a parent before its children, and skips child windows with all they hold.
// Without m_recursiveExecute an unnamed object gets no properties, but its children are still
// visited, so a named button in an unnamed panel is reached.
void TQzScheme::ExecuteOver(const QObject& parent, const QObject& form) {
    // Iterates over a copy, since setting properties may add children or reorder them during the
    // loop.
    const QObjectList children = parent.children();
    for (QObject* child : children) {
        if (child->isWidgetType() && static_cast<QWidget*>(child)->isWindow()) continue;
        if (m_recursiveExecute || IsNamedComponent(*child)) SetComponentScheme(child);
        ExecuteOver(*child, form);
    }
}

void TQzScheme::DoExecute() {
    if (GlobalOnSchemeExecute) GlobalOnSchemeExecute(this);
    if (OnExecute) OnExecute(this);
}

void TQzScheme::SetComponentScheme(QObject* component) {
    if (m_entries.empty() || !component) return;
    const int index = IndexOf(ObjectClassName(*component));
    if (index < 0) return;
    // A copy: a property set while reading may change the scheme.
    QByteArray props = m_entries[size_t(index)].Props;
    QBuffer stream(&props);
    stream.open(QIODevice::ReadOnly);
    ReadPropsFromStream(*component, stream);
}

// Names of other objects in the records are looked up among the descendants of the object's
// window. A name that is not found, or an object that is no TObject, resolves to null.
void TQzScheme::ReadPropsFromStream(QObject& object, QIODevice& stream) {
    const TPublishedProps props(object);
    QWidget* form = FormOf(object);
    ReadPropertyRecords(stream, *props, [form](const QString& name) -> TObject* {
        QObject* found = form ? form->findChild<QObject*>(name) : nullptr;
        return dynamic_cast<TObject*>(found);
    });
}

// Returns the new entry's index, or -1 for a null stream or object or a key already present. The
// key is name, or the object's class name when name is empty; SetComponentScheme finds an entry by
// class name. A seekable stream is read from its start whatever its position, a sequential one
// from where it stands.
int TQzScheme::AddFromStream(QIODevice* stream, QObject* object, const QString& name, const QImage* preview) {
    if (!stream || !object) return -1;
    TEntry entry;
    entry.Key = name.isEmpty() ? ObjectClassName(*object) : name;
    if (IndexOf(entry.Key) >= 0) return -1;
    if (!stream->isSequential()) stream->seek(0);
    entry.Props = stream->readAll();
    entry.Description = entry.Key;
    if (preview) entry.Preview = EncodeJpeg(*preview);
    m_entries.push_back(std::move(entry));
    return GetCount() - 1;
}

int TQzScheme::AddFromStrings(const QStringList* propNames, QObject* object, const QString& name,
                              const QImage* preview, const QStringList* /*extra*/) {
    if (!object || !propNames) return -1;
    const TPublishedProps props(*object);
    QByteArray bytes = WritePropertyRecords(*props, *propNames);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return AddFromStream(&stream, object, name, preview);
}

int TQzScheme::AddFromArray(const QStringList& propNames, QObject* object, const QString& name,
                            const QImage* preview) {
    return AddFromStrings(&propNames, object, name, preview);
}

void TQzScheme::Delete(int index) {
    // Called for its range check, since erasing at a bad index would be undefined behaviour.
    Entry(index);
    m_entries.erase(m_entries.begin() + index);
}

void TQzScheme::Clear() {
    m_entries.clear();
}

int TQzScheme::IndexOf(const QString& key) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].Key.compare(key, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void TQzScheme::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл %1: %2")
                              .arg(QFileInfo(fileName).fileName(), file.errorString()));
    LoadFromStream(file);
}

void TQzScheme::SaveToFile(const QString& fileName) const {
    // Written beside the old file and put in its place once whole: a failed save keeps it.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Не удалось создать файл %1: %2")
                                .arg(QFileInfo(fileName).fileName(), file.errorString()));
    SaveToStream(file);
    if (!CommitSaveFile(file))
        throw EWriteError(QStringLiteral("Не удалось записать файл %1: %2")
                              .arg(QFileInfo(fileName).fileName(), file.errorString()));
}

// Clears the scheme, then fills a local list that replaces m_entries at the very end, so a load
// that throws leaves the scheme empty and not half filled. From a 1.00 stream just the entries are
// read; the current version has a second list with descriptions and previews, matched to the
// entries by position.
void TQzScheme::LoadFromStream(QIODevice& stream) {
    Clear();
    TReader reader(stream);
    QString signature;
    try {
        signature = reader.ReadString();
    } catch (const EReadError&) {
        // Bytes that do not even begin with a text are no scheme.
    }
    if (signature != QzSchemeSignature) throw EQzSchemeError(SInvalidSchemeSignature);
    const QString version = reader.ReadString();
    if (version != Version100 && version != QzSchemeVersion)
        throw EQzSchemeError(SUnknownSchemeVersion.arg(version));

    std::vector<TEntry> entries;
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        TEntry entry;
        entry.Key = reader.ReadString();
        entry.Props = reader.ReadBytes(reader.ReadInteger());
        // Remains the description when the second list is not read, or is shorter than the first.
        entry.Description = entry.Key;
        entries.push_back(std::move(entry));
    }
    reader.ReadListEnd();
    if (version == QzSchemeVersion && m_loadPreviews) {
        reader.ReadListBegin();
        for (size_t i = 0; !reader.EndOfList(); ++i) {
            QString description = reader.ReadString();
            QByteArray preview = reader.ReadBytes(reader.ReadInteger());
            // With two entries, a third preview arrives at i = 2 and throws. Fewer previews than
            // entries are accepted.
            if (i >= entries.size())
                throw EReadError(QStringLiteral("Образцов в схеме больше, чем её элементов"));
            entries[i].Description = std::move(description);
            entries[i].Preview = std::move(preview);
        }
        reader.ReadListEnd();
    }
    m_entries = std::move(entries);
}

// Writes the current version whatever version was loaded. The order of the fields, and the byte
// count before each block, must match what LoadFromStream reads. Both lists run through m_entries
// in the same order, because position alone ties a preview to its entry.
void TQzScheme::SaveToStream(QIODevice& stream) const {
    TWriter writer(stream);
    writer.WriteString(QzSchemeSignature);
    writer.WriteString(QzSchemeVersion);
    writer.WriteListBegin();
    for (const TEntry& entry : m_entries) {
        writer.WriteString(entry.Key);
        writer.WriteInteger(entry.Props.size());
        writer.Write(entry.Props);
    }
    writer.WriteListEnd();
    writer.WriteListBegin();
    for (const TEntry& entry : m_entries) {
        writer.WriteString(entry.Description);
        writer.WriteInteger(entry.Preview.size());
        writer.Write(entry.Preview);
    }
    writer.WriteListEnd();
    writer.WriteListEnd();
}

// Prefers a scheme placed directly on the component's window under SCHEME_COMPONENT_NAME. Without
// one, a scheme is built for this call, loaded from the common file if that exists, and destroyed
// on return. Passing the window itself runs the whole scheme; another component gets just its own
// entry. Load errors are thrown to the caller.
void SetComponentScheme(QObject* component) {
    if (!component) return;
    QWidget* form = FormOf(*component);
    if (!form) return;
    auto* scheme = form->findChild<TQzScheme*>(SCHEME_COMPONENT_NAME, Qt::FindDirectChildrenOnly);
    std::unique_ptr<TQzScheme> temporary;
    if (!scheme) {
        temporary = std::make_unique<TQzScheme>(form);
        const QString file = DeskClientSettings().GetCommonFullPath(10);
        if (!file.isEmpty() && QFile::exists(file)) temporary->LoadFromFile(file);
        scheme = temporary.get();
    }
    if (component == form)
        scheme->Execute();
    else
        scheme->SetComponentScheme(component);
}
