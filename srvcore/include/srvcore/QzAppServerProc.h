#pragma once
// Unit QzAppServerProc: the named server procedures of a business module. Clients call a
// procedure by its ProcName with a parameter list; the item's OnExecute is its body, framed by
// the module's BeforeExecProc and AfterExecProc (QzDataModules.h).
//
// An item made while its module is in a designer gets a new GUID and the name "ServerProc<n>",
// n counting from the collection's count less one up to the first name no item carries; outside
// a designer both stay empty. The published GUID is taken from a stream only while the module
// is being loaded.

#include <corelib/Collections.h>

#include <dataset/Params.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>

class TQzAppServerProcedureItem;

using TQzAppServerProcExecuteEvent =
    std::function<void(TQzAppServerProcedureItem& sender, TParams& params, bool& result, Variant& ownerData)>;

class TQzAppServerProcedureItem : public TCollectionItem {
    VORNA_PERSISTENT(TQzAppServerProcedureItem)

    TQzAppServerProcedureItem() = default;

    // The braced GUID text.
    const QString& GUID() const noexcept { return m_guid; }
    void SetGUID(const QString& guid);
    // Gives the procedure a new GUID, as the designer does for a new one.
    void GenGUID();
    int Tag() const noexcept { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // Any text, duplicates included.
    const QString& ProcName() const noexcept { return m_procName; }
    void SetProcName(const QString& name) { m_procName = name; }
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    // A disabled procedure is not run.
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    TQzAppServerProcExecuteEvent OnExecute;

    // Runs the procedure: false when disabled; otherwise the result of BeforeExecProc (which may
    // veto the body), OnExecute and AfterExecProc of the owning module. Exceptions of the
    // handlers reach the caller.
    bool Execute(TParams& params, Variant& ownerData);

    QString GetDisplayName() const override;
    // From another procedure item: every property and the body.
    void Assign(const TPersistent& source) override;

private:
    friend class TQzAppServerProcedures;
    QString m_guid;
    int m_tag = 0;
    QString m_procName;
    QString m_hint;
    bool m_enabled = true;
};

class TQzAppServerProcedures : public TOwnedCollection {
    VORNA_PERSISTENT(TQzAppServerProcedures)

    explicit TQzAppServerProcedures(TPersistent* owner);

    TQzAppServerProcedureItem* GetItem(int index) const { return ItemAs<TQzAppServerProcedureItem>(index); }
    void SetItem(int index, const TQzAppServerProcedureItem& value) { TCollection::SetItem(index, value); }
    TQzAppServerProcedureItem* Add() { return static_cast<TQzAppServerProcedureItem*>(TCollection::Add()); }

    // The first item of that name ignoring case, nullptr when none.
    TQzAppServerProcedureItem* ItemByProcName(const QString& name) const;
    TQzAppServerProcedureItem* ItemByTag(int tag) const;
    TQzAppServerProcedureItem* ItemByGUID(const QString& guid) const;
    bool IsProcExists(const QString& name) const { return ItemByProcName(name) != nullptr; }

protected:
    void Notify(TCollectionItem* item, TCollectionNotification action) override;
};
