/*
 * Keeps a dictionary's setup inside a catalog node as a block of bytes. WriteWrapper streams a
 * wrapper component into m_wrapperData, ReadWrapper builds a new component from those bytes, and
 * WriteNode and ReadNode move the same bytes to and from the catalog. Only ReadWrapper decodes
 * them, so loading or copying a node creates no component. The provider wrapper class has to be
 * registered before a block that names it is read.
 */
#include "catalog/DictNodes.h"

#include "catalog/NodeRecords.h"

#include <corelib/Filer.h>

#include <QBuffer>

// ---------------------------------------------------------------- wrappers

const TClassInfo& TCustomDictWrapper::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomDictWrapper>(QStringLiteral("TCustomDictWrapper"), &TComponent::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TCustomDictWrapper::AssignTo(TPersistent& dest) const {
    // This level has no fields of its own, so a wrapper target is accepted with nothing to copy. A
    // provider wrapper assigned to another kind of wrapper also ends here.
    if (dynamic_cast<TCustomDictWrapper*>(&dest)) return;
    TComponent::AssignTo(dest);
}

const TClassInfo& TMDProviderDictWrapper::StaticClass() {
    using T = TMDProviderDictWrapper;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TMDProviderDictWrapper"), &TCustomDictWrapper::StaticClass())
            .Creatable()
            .Property(QStringLiteral("ProviderName"), TypeInfoOf<QString>(), &T::ProviderName,
                      &T::SetProviderName)
            .Property(QStringLiteral("DisplayField"), TypeInfoOf<QString>(), &T::DisplayField,
                      &T::SetDisplayField)
            .Property(QStringLiteral("KeyField"), TypeInfoOf<QString>(), &T::KeyField, &T::SetKeyField)
            .Build();
    return info;
}

void TMDProviderDictWrapper::AssignTo(TPersistent& dest) const {
    if (auto* other = dynamic_cast<TMDProviderDictWrapper*>(&dest)) {
        other->m_providerName = m_providerName;
        other->m_displayField = m_displayField;
        other->m_keyField = m_keyField;
        return;
    }
    TCustomDictWrapper::AssignTo(dest);
}

// ---------------------------------------------------------------- node

const TClassInfo& TDictNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TDictNode>(QStringLiteral("TDictNode"), &TCustomQzDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// A null wrapper clears the stored setup. The bytes are built in a local and reach m_wrapperData
// last, so an exception leaves the previous setup in place. A size of exactly MaxNodeBlobSize is
// still accepted.
void TDictNode::WriteWrapper(const TCustomDictWrapper* wrapper) {
    QByteArray data;
    if (wrapper) {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        WriteComponentToStream(stream, *wrapper);
        data = stream.data();
        // Checked here, where the caller still holds the setup, not first when the catalog is saved.
        if (data.size() > MaxNodeBlobSize)
            throw EWriteError(QStringLiteral("Настройки справочника \"%1\" занимают %2 байт, а в содержании "
                                             "помещается не более %3")
                                  .arg(GetText())
                                  .arg(data.size())
                                  .arg(MaxNodeBlobSize));
    }
    m_wrapperData = data;
}

TComponentPtr<TCustomDictWrapper> TDictNode::ReadWrapper() const {
    if (m_wrapperData.isEmpty()) return nullptr;
    // QBuffer takes a pointer to a non-const array, which a const method cannot get from its
    // member. The copy shares the member's data, so it costs little.
    QByteArray bytes = m_wrapperData;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TComponentPtr<TComponent> component = ReadComponentFromStream(stream);
    // A null component fails this cast too, hence the nil branch in the message.
    if (!dynamic_cast<TCustomDictWrapper*>(component.get()))
        throw EConvertError(QStringLiteral("Настройки справочника \"%1\" содержат компонент %2, а не "
                                           "обёртку справочника")
                                .arg(GetText(), component ? component->ClassName() : QStringLiteral("nil")));
    // The check above has proved the type; release passes sole ownership to the returned pointer.
    return TComponentPtr<TCustomDictWrapper>(static_cast<TCustomDictWrapper*>(component.release()));
}

void TDictNode::Assign(const TPersistent& source) {
    TCustomQzDocumentNode::Assign(source);
    if (auto* other = dynamic_cast<const TDictNode*>(&source)) {
        m_nodeType = other->m_nodeType;
        m_wrapperData = other->m_wrapperData;
    }
}

// ReadNode must take the parts in this same order: inherited data, one type byte, then the blob.
void TDictNode::WriteNode(TWriter& writer) const {
    TCustomQzDocumentNode::WriteNode(writer);
    WriteRawByte(writer, m_nodeType);
    WriteBlob(writer, m_wrapperData, GetText(), QStringLiteral("Настройки справочника"));
}

void TDictNode::ReadNode(TReader& reader, quint32 version) {
    TCustomQzDocumentNode::ReadNode(reader, version);
    m_nodeType = ReadRawByte(reader);
    m_wrapperData = ReadBlob(reader);
}

// ---------------------------------------------------------------- package

namespace {

// Dictionary nodes are not created by name from catalog streams; their provider wrapper is
// created by name from a dictionary blob.
struct DictNodesPackage {
    // Runs during static initialization, which works because StaticClass builds its info on the
    // first call.
    DictNodesPackage() { RegisterClass(TMDProviderDictWrapper::StaticClass()); }
    ~DictNodesPackage() { UnRegisterClass(TMDProviderDictWrapper::StaticClass()); }
};
const DictNodesPackage Package;

} // namespace
