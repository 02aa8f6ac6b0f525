#pragma once
// Records the opener requests (close, refresh) a view window receives, in the order they arrive.

#include "viewrun/frmEndUserRepBase.h"

#include <QEvent>
#include <QObject>
#include <vector>

class TRequestRecorder : public QObject {
public:
    std::vector<int> Received;
    bool eventFilter(QObject*, QEvent* event) override {
        for (int message : {TfrmEndUserRepBase::WmMasterClose, TfrmEndUserRepBase::WmMasterRefresh})
            if (event->type() == QEvent::User + message) Received.push_back(message);
        return false;
    }
};
