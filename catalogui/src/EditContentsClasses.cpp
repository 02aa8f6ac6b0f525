/*
 * Holds one shared set of default parameters and converts it to and from upper-case hex text, two
 * digits per byte of the writer's binary form.
 */
#include "catalogui/EditContentsClasses.h"

#include <corelib/Filer.h>

void TEditContentsDefaults::SetQzParams(const TQzParams& params) {
    m_params.Assign(params);
}

QString TEditContentsDefaults::GetQzParamsDataStr() const {
    TWriter writer;
    writer.WriteParams(m_params);
    return QString::fromLatin1(writer.Data().toHex().toUpper());
}

void TEditContentsDefaults::SetQzParamsDataStr(const QString& text) {
    QByteArray data;
    const qsizetype pairs = text.size() / 2;
    data.reserve(pairs);
    // "0A1F" gives the bytes 10 and 31, and an odd last digit is dropped. One unreadable pair
    // discards everything, which leaves the parameters empty.
    for (qsizetype i = 0; i < pairs; ++i) {
        bool ok = false;
        const uint byte = text.mid(2 * i, 2).toUInt(&ok, 16);
        if (!ok) {
            data.clear();
            break;
        }
        data.append(char(byte));
    }
    m_params.Clear();
    if (data.isEmpty() || quint8(data.front()) != vaCollection) return;
    try {
        TReader(data).ReadParams(m_params);
    } catch (...) {
        // A failed read may have filled part of the set, so it is emptied before the error goes on
        // to the caller.
        m_params.Clear();
        throw;
    }
}

TEditContentsDefaults& Defaults() {
    static TEditContentsDefaults defaults;
    return defaults;
}
