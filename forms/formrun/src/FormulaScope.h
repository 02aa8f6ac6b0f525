#pragma once
// What the formula scripter of the items works on while a scope lives (module dataset, tag,
// parameters as display texts); all of it comes back afterwards, also after an error.

#include "formrun/FormRunUtils.h"

class TFormulaScope {
public:
    TFormulaScope(TMDBrowserItems& items, TDataSet* module, int tag = 0)
        : m_items(items), m_module(items.FormulaModule()), m_tag(items.FormulaTag) {
        items.SetFormulaModule(module);
        items.FormulaTag = tag;
    }
    ~TFormulaScope() {
        m_items.SetFormulaModule(m_module);
        m_items.FormulaTag = m_tag;
    }
    TFormulaScope(const TFormulaScope&) = delete;
    TFormulaScope& operator=(const TFormulaScope&) = delete;

private:
    TMDBrowserItems& m_items;
    TDataSet* m_module;
    int m_tag;
};

// A flag set for a scope and put back afterwards.
class TFlagScope {
public:
    TFlagScope(bool& flag, bool value) : m_flag(flag), m_previous(flag) { m_flag = value; }
    ~TFlagScope() { m_flag = m_previous; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};
