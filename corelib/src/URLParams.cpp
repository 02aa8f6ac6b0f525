/*
 * Moves query parameters from a URL into a parameter list and returns the part before the question
 * mark. The tokenizer drives the loop: each '?' or '&' hands over to ReadPair, which consumes a
 * name, an equals sign and a value, one token each.
 */
#include "corelib/QzParams.h"

#include "corelib/TextTokenizer.h"

#include <variant/SysUtils.h>

namespace {

void SetFromText(TParam& p, const QString& text) {
    switch (p.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        p.SetValue(Variant::FromDate(StrToDateTime(text)));
        break;
    case TFieldType::ftTime:
    case TFieldType::ftTimeStamp:
        p.SetValue(Variant::FromDate(StrToTime(text)));
        break;
    default:
        p.SetValue(Variant(text));
    }
}

void ReadPair(TTextTokenizer& tokens, TParams& params) {
    tokens.NextToken();
    const QString name = tokens.TokenString();
    tokens.NextToken();
    tokens.CheckChar(QLatin1Char('='));
    tokens.NextToken();
    TParam* p = params.FindParam(name);
    // A parameter already in the list keeps its data type, which decides how SetFromText converts
    // the value; an unknown name becomes a string input.
    if (!p) p = params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
    SetFromText(*p, tokens.TokenString());
}

} // namespace

void ParseURLParams(const QString& url, TParams* params, QString& base) {
    base.clear();
    // Without a list nothing is parsed and base stays empty; with one, a URL lacking '?' is
    // returned whole.
    if (!params) return;
    base = url;
    TTextTokenizer tokens(url);
    while (tokens.NextToken() != TTextTokenizer::tkEOF) {
        if (tokens.TokenChar() == QLatin1Char('?')) {
            base = url.left(tokens.TokenPosition());
            ReadPair(tokens, *params);
        } else if (tokens.TokenChar() == QLatin1Char('&')) {
            ReadPair(tokens, *params);
        }
    }
}
