#pragma once
// View documents (reports, charts, pivot tables, spreadsheet reports, organisation charts): a
// catalog node that names the providers its data comes from and keeps the whole setup of the view
// as one opaque blob, the component stream of a report wrapper. The concrete wrapper classes
// belong to the views runner and editor; the catalog only stores, copies and hands back the blob,
// so a wrapper class must be registered with the component streams (RegisterClass) before a blob
// of it is read.
//
// Record of TQzReportNode, after the document record (QzContentNodes.h):
//   1 report kind                  integer (kept as read, also a number that names no kind)
//   2 multi-provider flag          Boolean
//   3 providers                    collection of provider items (QzPvdCol.h)
//   4 wrapper size N               integer (the bits of an unsigned 32-bit value)
//   5 wrapper bytes                N raw bytes
//   6 the providers' dataset links collection; older records end after field 5, so it is read
//                                  only when the next value is a collection
// N is checked against the bytes of the record before anything is allocated.

#include "catalog/QzContentNodes.h"

#include <corelib/Components.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/QzPvdCol.h>

#include <QByteArray>
#include <QStringList>
#include <memory>

// The root of a view's setup. Copying one wrapper onto another does nothing (each concrete kind
// knows its own); onto anything else it fails as any component copy does.
class TCustomReportWrapper : public TComponent {
    VORNA_PERSISTENT(TCustomReportWrapper)

    using TComponent::TComponent;
    virtual void Clear() {}

protected:
    void AssignTo(TPersistent& dest) const override;
};

// The position of a view of `kind` among the console's document types: the pivot, chart and band
// report types the base library adds first (2, 3, 1); for rkUnknown, rkXLReport and rkOrgChart
// the position of that name in ConsoleDocTypes (-1 when absent); 0 for a number that names no kind.
int GetReportDocTypeIndex(int kind);
// "rkUnknown" ... "rkOrgChart"; empty for a number that names no kind.
QString ReportKindName(int kind);
// The view kinds' captions by TQzReportKind.
extern const QStringList cReportKindDesc;

class TQzReportNode : public TCustomQzDocumentNode {
    VORNA_PERSISTENT(TQzReportNode)

    TQzReportNode();
    ~TQzReportNode() override;

    // The node ID as braced GUID text; the stored module name is not used.
    QString GetModuleName() const override;
    int GetDocTypeIndex() const override { return GetReportDocTypeIndex(m_reportKind); }
    // A view allows several windows unless options bit 0 is set (the other way round from other
    // documents); SetAllowMultiInstance is the document's.
    bool GetAllowMultiInstance() const override { return (GetOptions() & cdoMultiInstance) == 0; }

    int GetReportKind() const noexcept { return m_reportKind; }
    void SetReportKind(int kind) { m_reportKind = kind; }

    // The flag, after the single-provider rule has been applied: without the flag the list holds
    // exactly one item (an empty list gets one, a longer one keeps only its first).
    bool GetIsMultiProviders();
    // Stores a different value and applies the rule.
    void SetIsMultiProviders(bool multi);
    TCustomProviders* Providers() const noexcept { return m_providers.get(); }
    // Copies the items and the dataset links.
    void SetProviders(const TCustomProviders& providers);

    // The blob: the component stream of a wrapper, or nothing.
    const QByteArray& GetWrapperData() const noexcept { return m_wrapperData; }
    quint32 GetWrapperSize() const noexcept { return quint32(m_wrapperData.size()); }
    // Makes the blob the component stream of `wrapper`; nullptr keeps the blob as it is.
    void WriteWrapper(const TCustomReportWrapper* wrapper);
    // A new wrapper read from the blob (the caller owns it); nullptr when the blob is empty.
    // A class unknown to the component streams raises EClassNotFound and a component that is no
    // report wrapper EConvertError; the blob stays either way.
    TComponentPtr<TCustomReportWrapper> ReadWrapper() const;
    // The blob as given: the component stream of a wrapper written elsewhere (read back only by
    // ReadWrapper, which checks it).
    void SetWrapperData(const QByteArray& blob) { m_wrapperData = blob; }
    // A blob of `size` zero bytes (none for 0), and no blob.
    void RecreateWrapperData(quint32 size);
    void FreeAndNilWrapperData() { m_wrapperData.clear(); }

    // A provider node of the forms-and-queries documents (MDTrees.h) whose provider name one of
    // the items names, ignoring case; or any other content node whose braced ID the parameter
    // "_PostModule_" of Params holds, ignoring case.
    bool IsUsedByNode(const TCustomQzContentNode* node) const override;

    // The document copy, then from a view the flag (through its setter), the providers, the
    // kind and a copy of the blob.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    void ApplySingleProviderRule();

    int m_reportKind = rkUnknown;
    bool m_multiProviders = false;
    std::unique_ptr<TCustomProviders> m_providers;
    QByteArray m_wrapperData;
};
