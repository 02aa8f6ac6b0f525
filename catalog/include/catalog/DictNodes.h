#pragma once
// Dictionary documents: a catalog node that keeps the setup of a dictionary as the component
// stream of a dictionary wrapper. The catalog stores, copies and hands back the blob; the wrapper
// classes must be registered with the component streams (RegisterClass) to be read back.
// TMDProviderDictWrapper, the dictionary over a provider, is registered by the catalog library.
//
// Record of TDictNode, after the document record (QzContentNodes.h): the node type (1 raw byte),
// then the blob as a node blob (NodeRecords.h: 2-byte length, at most 65535 bytes).

#include "catalog/QzContentNodes.h"

#include <corelib/Components.h>

#include <QByteArray>
#include <cstdint>

enum TDictNodeType : std::uint8_t { dntMDNode };

// Copying one dictionary wrapper onto another does nothing here; onto anything else it fails as
// any component copy does.
class TCustomDictWrapper : public TComponent {
    VORNA_PERSISTENT(TCustomDictWrapper)

    using TComponent::TComponent;

protected:
    void AssignTo(TPersistent& dest) const override;
};

// A dictionary whose rows come from a provider: the provider, the field shown and the key field.
class TMDProviderDictWrapper : public TCustomDictWrapper {
    VORNA_PERSISTENT(TMDProviderDictWrapper)

    using TCustomDictWrapper::TCustomDictWrapper;

    const QString& ProviderName() const noexcept { return m_providerName; }
    void SetProviderName(const QString& v) { m_providerName = v; }
    const QString& DisplayField() const noexcept { return m_displayField; }
    void SetDisplayField(const QString& v) { m_displayField = v; }
    const QString& KeyField() const noexcept { return m_keyField; }
    void SetKeyField(const QString& v) { m_keyField = v; }

protected:
    // Onto another provider dictionary: the three names.
    void AssignTo(TPersistent& dest) const override;

private:
    QString m_providerName;
    QString m_displayField;
    QString m_keyField;
};

class TDictNode : public TCustomQzDocumentNode {
    VORNA_PERSISTENT(TDictNode)

    // Stored and copied; kept as read.
    std::uint8_t GetNodeType() const noexcept { return m_nodeType; }
    void SetNodeType(std::uint8_t type) { m_nodeType = type; }

    const QByteArray& GetWrapperData() const noexcept { return m_wrapperData; }
    // Empties the blob, then (for a wrapper) makes it the wrapper's component stream. A stream
    // over 65535 bytes cannot be stored: EWriteError names the node, and the blob stays as it was.
    void WriteWrapper(const TCustomDictWrapper* wrapper);
    // A new wrapper read from the blob (the caller owns it); nullptr when the blob is empty.
    // A class unknown to the component streams raises EClassNotFound, a component that is no
    // dictionary wrapper EConvertError.
    TComponentPtr<TCustomDictWrapper> ReadWrapper() const;

    // The document copy, then from a dictionary node its type and a copy of the blob.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    std::uint8_t m_nodeType = dntMDNode;
    QByteArray m_wrapperData;
};
