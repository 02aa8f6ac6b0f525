/*
 * Separates parameters that steer how a view is run from those meant for its report, and turns
 * drill-down tags into a target document with parameters. PrepareDrillDown parses a tag, takes out
 * the document's GUID and hides what remains, so ViewParamsDialogNeeded finds nothing to ask. It
 * also packs the shown values into SkipParamsDialog as lines of text. TakeViewServiceParams later
 * splits them again and removes the service parameters it has used from the list.
 */
#include "viewrun/ViewRunParams.h"

#include "ViewRunLog.h"

#include <variant/Exceptions.h>

#include <limits>

namespace {

const QString cDrillDownPrefix = QStringLiteral("@DD");
const QString cDrillDownQuery = QStringLiteral("@DD?");
const QString cNodeID = QStringLiteral("DD_NodeID");
const QString cContentsID = QStringLiteral("DD_ContentsID");
const QString cSkipParamsDialog = QStringLiteral("SkipParamsDialog");

// The whole-number value of a parameter; nothing for a value that is none (a text that is no
// number, Null, a fraction).
std::optional<qint64> IntegerValue(const TParam& param) {
    const Variant& value = param.Value();
    if (value.IsEmptyOrNull()) return std::nullopt;
    if (value.IsString()) {
        bool ok = false;
        const qint64 number = value.ToString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    if (!value.IsNumeric()) return std::nullopt;
    // The conversion to a whole number may throw, for instance when out of range. Comparing back
    // finds fractions: 2.0 gives 2, while 2.5 equals no whole number and gives nothing.
    try {
        const double real = value.ToDouble();
        const qint64 whole = value.ToInt64();
        return double(whole) == real ? std::optional<qint64>(whole) : std::nullopt;
    } catch (const Exception& e) {
        qCWarning(lcViewRun) << "parameter" << param.Name() << "is no whole number:" << e.Message();
        return std::nullopt;
    }
}

// Removes the parameter and answers it; nullptr when there is none.
std::unique_ptr<TParam> Take(TQzParams& params, const QString& name) {
    TQzParam* param = params.FindParam(name);
    return param ? params.RemoveParam(param) : nullptr;
}

// A text that is no GUID gives the empty GUID, which callers treat as "none".
TGUID GuidValue(const TParam& param) {
    TGUID guid;
    return TryStringToGUID(param.AsString().trimmed(), guid) ? guid : TGUID();
}

} // namespace

// Changes the list it is given: a parameter got through Take is gone even when its value proves
// unusable, and the field in the result then keeps its initial value.
TViewServiceParams TakeViewServiceParams(TQzParams& params) {
    TViewServiceParams service;
    if (auto caption = Take(params, QStringLiteral("DD_RepCaption"))) service.Caption = caption->AsString();
    // Only a text parameter is taken for the list of shown values; one of another type stays in
    // the list untouched.
    if (TQzParam* skip = params.FindParam(cSkipParamsDialog);
        skip && IsStringFieldType(skip->DataType()) && skip->DataType() != TFieldType::ftGuid) {
        service.DisplayValues = skip->AsString().split(u'\n', Qt::SkipEmptyParts);
        // Lines may end in CR LF: "A=1\r\nB=2" is split into "A=1\r" and "B=2", and the CR is cut
        // off here.
        for (QString& line : service.DisplayValues)
            if (line.endsWith(u'\r')) line.chop(1);
        params.RemoveParam(skip);
    }
    // Removed only when its value is 1; with any other value it stays among the report's
    // parameters.
    if (TQzParam* print = params.FindParam(QStringLiteral("_ForcePrint_")); print && IntegerValue(*print) == 1) {
        service.ForcePrint = true;
        params.RemoveParam(print);
    }
    if (auto type = Take(params, QStringLiteral("_ReportType_"))) {
        const std::optional<qint64> value = IntegerValue(*type);
        // An empty optional equals neither number, so an unreadable value is passed over as well.
        if (value == 0 || value == 1) service.ReportType = int(*value);
    }
    if (auto copies = Take(params, QStringLiteral("_DefaultCopies_"))) {
        // No copies or a negative number would print nothing: the report keeps its own.
        const std::optional<qint64> value = IntegerValue(*copies);
        if (value && *value > 0 && *value <= std::numeric_limits<int>::max()) service.DefaultCopies = int(*value);
    }
    if (auto post = Take(params, QStringLiteral("_PostModule_"))) {
        // Set even when the GUID cannot be read, so that a given but empty module differs from
        // none given.
        service.PostModuleSet = true;
        service.PostModule = GuidValue(*post);
    }
    if (auto timer = Take(params, QStringLiteral("_RefreshTimer_"))) {
        // The interval is kept within what a timer takes (about 24 days).
        constexpr qint64 msPerMinute = 60000;
        // 2147483647 / 60000 gives 35791 minutes. Limiting before multiplying keeps the product
        // within int; 5 minutes become 300000 ms.
        constexpr qint64 maxMinutes = std::numeric_limits<int>::max() / msPerMinute;
        const std::optional<qint64> minutes = IntegerValue(*timer);
        if (minutes && *minutes > 0) service.RefreshIntervalMs = int(std::min(*minutes, maxMinutes) * msPerMinute);
    }
    return service;
}

// One visible parameter is enough for the dialog; an empty list needs none.
bool ViewParamsDialogNeeded(const TQzParams& params) {
    for (int i = 0; i < params.Count(); ++i)
        if (!(params.Items(i)->Options() & poHidden)) return true;
    return false;
}

// Tests for the short prefix without the question mark, so a tag may pass here and still be
// refused by ParseDrillDownParams.
bool IsDrillDownTag(const QString& tag) {
    return tag.startsWith(cDrillDownPrefix, Qt::CaseInsensitive);
}

bool ParseDrillDownParams(const QString& text, TQzParams& params) {
    if (!text.startsWith(cDrillDownQuery, Qt::CaseInsensitive)) return false;
    // Both parameters are given the GUID type before the text is parsed, whether they were in the
    // list already or not.
    for (const QString& name : {cNodeID, cContentsID}) {
        if (TQzParam* param = params.FindParam(name))
            param->SetDataType(TFieldType::ftGuid);
        else
            params.CreateParamEx(TFieldType::ftGuid, name, QString(), QString(), 0, TParamType::ptInput);
    }
    QString base;
    ParseURLParams(text, &params, base);
    return true;
}

// Answers nothing, with a warning in the log, when the tag cannot be parsed or names no document;
// a tag without the "@DD?" prefix is turned down silently.
std::optional<TDrillDownTarget> PrepareDrillDown(const QString& tag, const TQzParams& dialog) {
    TDrillDownTarget target;
    target.Params = std::make_unique<TQzParams>();
    TQzParams& params = *target.Params;
    try {
        if (!ParseDrillDownParams(tag, params)) return std::nullopt;
    } catch (const Exception& e) {
        qCWarning(lcViewRun) << "drill-down tag not read, nothing opened:" << e.Message();
        return std::nullopt;
    }
    QString displayValues;
    for (int i = 0; i < dialog.Count(); ++i) {
        const TQzParam* shown = dialog.Items(i);
        // Only parameters the tag passes on are listed, one "name=value" line each.
        if (!shown->DisplayValue().isEmpty() && params.FindParam(shown->Name()))
            displayValues += shown->Name() + u'=' + shown->DisplayValue() + u'\n';
    }
    TQzParam* skip = params.FindParam(cSkipParamsDialog);
    if (!skip)
        skip = params.CreateParamEx(TFieldType::ftString, cSkipParamsDialog, QString(), QString(), 0,
                                    TParamType::ptInput);
    skip->SetAsString(displayValues);
    // The contents GUID is taken out and dropped, so it does not reach the document as a
    // parameter.
    Take(params, cContentsID);
    const std::unique_ptr<TParam> node = Take(params, cNodeID);
    target.NodeID = node ? GuidValue(*node) : TGUID();
    if (target.NodeID == TGUID()) {
        qCWarning(lcViewRun) << "drill-down tag names no document, nothing opened:" << tag.left(80);
        return std::nullopt;
    }
    // Done last, so that the parameter added above is hidden too and the opened view does not ask
    // for values the tag has supplied.
    for (int i = 0; i < params.Count(); ++i)
        params.Items(i)->SetOptions(params.Items(i)->Options() | poHidden);
    return target;
}
