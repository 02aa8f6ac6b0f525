/*
 * Gives the parameter dialog a default reaction to its edit buttons: picking a value from the
 * parameter's dictionary, or clearing it. DoButtonClick installs that reaction as the dialog's
 * handler for the length of one click, and only when no handler is set already.
 */
#include "ctrlkit/DCEnterParamsDlg.h"

#include "ctrlkit/DictScriptUtils.h"

#include <variant/SysUtils.h>

void TDCEnterParamsDlg::DCOnEdiButtonClick(TQzEnterParamsDlg&, TQzParam& param, QString& displayText,
                                           int absoluteIndex) {
    switch (absoluteIndex) {
    case dbPick: {
        // The dictionary works on copies, so a pick that fails leaves the parameter and the shown
        // text as they were.
        QString text = displayText;
        Variant data = param.Value();
        if (!GetValueFromDictionary(param.DictID(), text, data)) return;
        // A large integer is stored as a number: "42" becomes 42, while an empty value or one that
        // does not parse becomes 0.
        if (param.DataType() == TFieldType::ftLargeint) {
            qint64 number = 0;
            param.SetValue(Variant(TryStrToInt64(data.IsEmptyOrNull() ? QString() : data.ToString(), number)
                                       ? number
                                       : qint64(0)));
        } else {
            param.SetValue(data);
        }
        param.SetDisplayValue(text);
        displayText = text;
        break;
    }
    case dbClear:
        param.Clear();
        param.SetDisplayValue(QString());
        displayText.clear();
        break;
    default:
        break;
    }
}

void TDCEnterParamsDlg::DoButtonClick(TQzInspectorRow& row, int absoluteIndex) {
    if (OnEditButtonClick) {
        TQzEnterParamsDlg::DoButtonClick(row, absoluteIndex);
        return;
    }
    OnEditButtonClick = [this](TQzEnterParamsDlg& sender, TQzParam& param, QString& text, int index) {
        DCOnEdiButtonClick(sender, param, text, index);
    };
    // The destructor clears the handler even if the click throws; left in place, it would look
    // like an owner's handler on the next click.
    struct Restore {
        TQzOnEditButtonClick& handler;
        ~Restore() { handler = nullptr; }
    } restore{OnEditButtonClick};
    TQzEnterParamsDlg::DoButtonClick(row, absoluteIndex);
}
