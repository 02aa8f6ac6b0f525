/*
 * Provides a tree folder node that adds a folder type, a catalog GUID and a hint to a text node,
 * together with the captions of the known folder types. A static object registers the class while
 * the library is loaded, so that it can be created by name.
 */
#include "catalog/QzAppFolder.h"

#include "catalog/NodeRecords.h"

QString AppFolderText(int type) {
    switch (type) {
    case aftApplication:
        return QStringLiteral("Приложения");
    case aftInstFiles:
        return QStringLiteral("Установленные файлы");
    case aftUpdFiles:
        return QStringLiteral("Обновленные файлы");
    case aftRegFiles:
        return QStringLiteral("Зарегистрированные объекты");
    case aftModFiles:
        return QStringLiteral("Измененные файлы");
    case aftDatabase:
        return QStringLiteral("Базы данных");
    // A type outside the six known ones gives an empty string, not an error.
    default:
        return {};
    }
}

const TClassInfo& TQzAppFolder::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzAppFolder>(QStringLiteral("TQzAppFolder"), &TQzTextNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TQzAppFolder::Assign(const TPersistent& source) {
    TQzTextNode::Assign(source);
    if (auto* other = dynamic_cast<const TQzAppFolder*>(&source)) {
        m_folderType = other->m_folderType;
        m_catalogID = other->m_catalogID;
        m_hint = other->m_hint;
    }
}

void TQzAppFolder::WriteNode(TWriter& writer) const {
    TQzTextNode::WriteNode(writer);
    writer.WriteInteger(m_folderType);
    WriteRawGUID(writer, m_catalogID);
    writer.WriteString(m_hint);
}

void TQzAppFolder::ReadNode(TReader& reader, quint32 version) {
    // The calls must mirror WriteNode one for one; the version matters only to the base part.
    TQzTextNode::ReadNode(reader, version);
    m_folderType = reader.ReadInteger();
    m_catalogID = ReadRawGUID(reader);
    m_hint = reader.ReadString();
}

namespace {

// Installed-files trees name their folders by class.
struct AppFolderPackage {
    AppFolderPackage() { RegisterNodeClass(TQzAppFolder::StaticClass()); }
    // The local object in StaticClass is completed inside the constructor above, so it is
    // destroyed after Package and still exists here.
    ~AppFolderPackage() { UnregisterNodeClass(TQzAppFolder::StaticClass()); }
};
const AppFolderPackage Package;

} // namespace
