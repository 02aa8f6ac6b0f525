#pragma once
// Arguments of the system's own kinds that several binding packages take: streams, which
// scripts hold as the bytes of a byte array (Empty for none), and catalog kinds.

#include <corelib/ConsoleIntf.h>
#include <script/ScriptHost.h>
#include <variant/Variant.h>

#include <QByteArray>

Variant BytesValue(const QByteArray& bytes);
// The bytes of a byte array, or the UTF-8 of a text; nothing for Empty or Null.
QByteArray BytesArg(const Variant& value);

// A catalog kind argument (ctDefault, ctReport, ctDBModel), `def` when it is left out; another
// number raises EConvertError.
TQzContentsType ContentsTypeArg(const TScriptArgs& args, int index, TQzContentsType def);
