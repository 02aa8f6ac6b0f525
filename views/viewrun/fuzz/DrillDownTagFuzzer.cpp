// Reads any text as the drill-down tag of a band-report object: it opens a document or nothing,
// never fails otherwise; what it opens has a GUID, no catalog or node pair left, and hides all
// its parameters.
#include "viewrun/ViewRunParams.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString tag = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TQzParams dialog;
    dialog.CreateParamEx(TFieldType::ftString, QStringLiteral("Client"), QString(), QString(), 0, TParamType::ptInput)
        ->SetDisplayValue(QStringLiteral("Иванов"));
    const std::optional<TDrillDownTarget> target = PrepareDrillDown(tag, dialog);
    if (!target) return 0;
    if (target->NodeID == TGUID() || !IsDrillDownTag(tag)) std::abort();
    const TQzParams& params = *target->Params;
    if (params.FindParam(QStringLiteral("DD_NodeID")) || params.FindParam(QStringLiteral("DD_ContentsID")) ||
        !params.FindParam(QStringLiteral("SkipParamsDialog")))
        std::abort();
    for (int i = 0; i < params.Count(); ++i)
        if (!(params.Items(i)->Options() & poHidden)) std::abort();
    return 0;
}
