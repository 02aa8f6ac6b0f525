#pragma once
// The parameter entry dialog used throughout the system: unless its owner handles the edit
// buttons itself (OnEditButtonClick), the buttons of a dictionary parameter pick from the
// console's dictionaries: button 0 runs the parameter's dictionary with the row's text and the
// parameter's value (GetValueFromDictionary, DictScriptUtils.h), button 1 clears the value.

#include "ctrlkit/QzEnterParams.h"

class TDCEnterParamsDlg : public TQzEnterParamsDlg {
    Q_OBJECT
public:
    // The buttons of a dictionary row.
    enum TDictButton { dbPick = 0, dbClear = 1 };

    using TQzEnterParamsDlg::TQzEnterParamsDlg;

    // The dictionary handler: a pick gives a large-integer parameter the picked value as an
    // integer (0 when it is none), any other parameter the picked value unchanged; either way
    // the parameter's display value and the row show the picked text. Clearing makes the value
    // Null and both texts empty.
    void DCOnEdiButtonClick(TQzEnterParamsDlg& sender, TQzParam& param, QString& displayText,
                            int absoluteIndex);

protected:
    void DoButtonClick(TQzInspectorRow& row, int absoluteIndex) override;
};
