#pragma once

#include <dataset/DataSet.h>

// The controls of a dataset stay disabled for the length of a scope.
class TControlsDisabled {
public:
    explicit TControlsDisabled(TDataSet& dataSet) : m_dataSet(dataSet) { m_dataSet.DisableControls(); }
    ~TControlsDisabled() { m_dataSet.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet& m_dataSet;
};
