#pragma once
// While the listeners of a save run, the linked items they run do not save the form's datasets
// first, as a linked item's call does otherwise: the save is what they listen to, and a listener
// that stops it (ActionStop) must find every edit still pending. The datasets' order entries get
// their apply option back when the scope ends, also after an error.

#include <clientkit/QzFormEventHandler.h>
#include <dataset/DataSet.h>

#include <QPointer>
#include <memory>
#include <vector>

class TMDSaveListenersScope {
public:
    // Does nothing without a handler.
    explicit TMDSaveListenersScope(TQzFormEventHandler* handler) : m_handler(handler) {
        if (!handler) return;
        TQzDataSetsOrderCollection& order = handler->DataSetsOrder();
        for (int i = 0; i < order.Count(); ++i) {
            TQzDataSetsOrderItem* item = order.Items(i);
            if (!item || !item->DataSet() || !item->HasOption(dsoApplyUpdates)) continue;
            m_dataSets.push_back(item->DataSet()->Guard());
            item->SetOptions(TQzDSOItemOptions(item->Options() & ~DSOOption(dsoApplyUpdates)));
        }
    }
    ~TMDSaveListenersScope() {
        if (!m_handler) return;
        for (const std::shared_ptr<TObjectGuard>& guard : m_dataSets)
            if (auto* dataSet = dynamic_cast<TDataSet*>(guard->object.load()))
                if (TQzDataSetsOrderItem* item = m_handler->DataSetsOrder().Find(dataSet))
                    item->SetOptions(TQzDSOItemOptions(item->Options() | DSOOption(dsoApplyUpdates)));
    }
    TMDSaveListenersScope(const TMDSaveListenersScope&) = delete;
    TMDSaveListenersScope& operator=(const TMDSaveListenersScope&) = delete;

private:
    QPointer<TQzFormEventHandler> m_handler;
    std::vector<std::shared_ptr<TObjectGuard>> m_dataSets;
};
