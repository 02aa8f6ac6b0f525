#pragma once
// The base of the binding packages' value-list property editors: the inspector offers the values
// a subclass lists; a failure to list them is logged and leaves the list empty (the user may
// still type a value).

#include <script/ScriptDesign.h>

#include <QStringList>
#include <QtDebug>

class TStringListProperty : public IScriptPropertyEditor {
public:
    unsigned Attributes() const override { return paValueList; }
    QString GetValue(const Variant& value) const override { return value.ToString(); }
    Variant SetValue(const QString& text) const override { return Variant(text); }
    QStringList GetValues() const override {
        QStringList list;
        try {
            GetValueList(list);
        } catch (const Exception& e) {
            qWarning("Список значений свойства не получен: %s", qUtf8Printable(e.Message()));
            list.clear();
        }
        return list;
    }

protected:
    virtual void GetValueList(QStringList& list) const = 0;
};
