#pragma once
// The published properties of a class table (PropertyTable.h) as properties of a script class
// (ScriptPropertySource.h): what the server's script engine and the script binding packages
// expose of a class without a binding written for each property. Events are left out: they are
// registered one by one, with their event types.
//
// A script object is normally the object the table describes. Where it is not (a handle on a
// widget whose properties an adapter carries), `reach` finds the described object for the time
// of one access and hands it to `use`.

#include <corelib/PropertyTable.h>
#include <script/ScriptPropertySource.h>

#include <functional>
#include <vector>

class TClassTableSource : public IScriptPropertySource {
public:
    using TUse = std::function<void(TObject& described)>;
    using TReach = std::function<void(TObject& scriptObject, const TUse& use)>;

    explicit TClassTableSource(const TClassInfo& info, TReach reach = {});

    int Count() const override;
    QString Name(int index) const override;
    bool IsSet(int index) const override;
    bool IsReadOnly(int index) const override;
    Variant Get(const TObject& instance, int index) const override;
    void Set(TObject& instance, int index, const Variant& value) const override;

private:
    void Reach(TObject& instance, const TUse& use) const;

    std::vector<const TPropInfo*> m_props;
    TReach m_reach;
};
