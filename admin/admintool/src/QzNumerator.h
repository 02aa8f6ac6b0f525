#pragma once
// Unit QzNumerator: the administration manager's counters and number series. They are the site's
// one store of truth (srvcore/CounterStore.h: "counters.cds" and "numerators.cds" of the
// system-data folder), the same files the server's numerator module issues its values from, so a
// value stepped here is the one the server steps from next, and what the server issued shows
// here. Every operation reads the files as they are now and writes what it changed at once.
//
// Unlike the server's sessions, this program lists and finds the system's own entries (negative
// Flags) too.
//
// The grids show copies of both tables, read again by Refresh() and after every change. A store
// that is locked or damaged raises ECounterStoreError (with its Russian text) from the operation
// that met it; nothing is issued then.

#include <srvcore/CounterStore.h>

#include <QString>
#include <QStringList>
#include <memory>

class TClientDataSet;

class TQzNumerator {
public:
    // Reads the tables; a store that cannot be read is told by Warnings(), not raised.
    TQzNumerator();
    ~TQzNumerator();
    TQzNumerator(const TQzNumerator&) = delete;
    TQzNumerator& operator=(const TQzNumerator&) = delete;

    // The copies for the grids, as of the last reading.
    TClientDataSet* Counters() const noexcept { return m_counters.get(); }
    TClientDataSet* Numerators() const noexcept { return m_numerators.get(); }
    // Reads both tables again.
    void Refresh();
    // What opening had to tell: migrated files and their backups, a store that could not be read.
    const QStringList& Warnings() const noexcept { return m_warnings; }

    // See TCounterFileStore::SetCounter.
    bool SetCounter(QString& code, const QString& name, const QString& initialValue,
                    const QString& currentValue, const QString& resetCondition, int counterType,
                    int increment, bool system, bool keepIssuedValue = false);
    bool DeleteCounter(const QString& code);
    // The value issued (the start value first); "" for an unknown code.
    QString NextCounter(const QString& code);
    QString GetCounter(const QString& code);
    // Nothing issued since: the start value comes next.
    bool ResetCounter(const QString& code);

    bool SetNumerator(QString& code, const QString& name, const QString& format, bool system);
    bool DeleteNumerator(const QString& code, bool force);
    // The series' Format evaluated; "" when unknown or empty.
    QString NextNumber(const QString& code);

private:
    template <class T> T Changing(T result);

    TCounterFileStore m_store;
    std::unique_ptr<TClientDataSet> m_counters;
    std::unique_ptr<TClientDataSet> m_numerators;
    QStringList m_warnings;
};

// Registers the script functions NextCounter(code) and GetCounter(code) over `store` for the
// life of this object.
class TQzNumeratorScripts {
public:
    explicit TQzNumeratorScripts(TQzNumerator& store);
    ~TQzNumeratorScripts();
    TQzNumeratorScripts(const TQzNumeratorScripts&) = delete;
    TQzNumeratorScripts& operator=(const TQzNumeratorScripts&) = delete;
};
