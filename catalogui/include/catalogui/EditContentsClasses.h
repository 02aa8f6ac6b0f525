#pragma once
// Unit EditContentsClasses: the parameters every new module node of the catalog editor starts
// with. The list is kept as text (QzParamsDataStr): the parameter collection in the component
// filer's form (Filer.h), kind byte vaCollection first, each byte as two upper-case hexadecimal
// digits.

#include <corelib/QzParams.h>

#include <QString>

class TEditContentsDefaults {
public:
    TQzParams& QzParams() noexcept { return m_params; }
    const TQzParams& QzParams() const noexcept { return m_params; }
    // Replaces the defaults by a copy.
    void SetQzParams(const TQzParams& params);

    QString GetQzParamsDataStr() const;
    // Pairs of hexadecimal digits (an odd last one is ignored); text that is not hexadecimal, or
    // data that does not begin with vaCollection, gives an empty list. A collection that does not
    // read raises the reader's EReadError and leaves the list empty.
    void SetQzParamsDataStr(const QString& text);

private:
    TQzParams m_params;
};

// The defaults of the process, made on first use.
TEditContentsDefaults& Defaults();
