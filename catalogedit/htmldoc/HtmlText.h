#pragma once
// Text of a catalog on the pages of its HTML documentation. Every text that comes from the
// catalog goes through HText (or FormatScript for listings): markup in a caption or a "<" in SQL
// shows as text and can never become markup of the page.

#include <QString>

// "&nbsp;" for an empty text; else the text with "&", "<", ">" and '"' written as entities and
// every line break as "<br>".
QString HText(const QString& text);
// HText without the line breaks (for attribute values and one-line cells); "&nbsp;" for empty.
QString HTextLine(const QString& text);

// The lexical classes of a listing that the pages mark: comments and strings (class 1, dark red)
// and keywords (class 6, bold); everything else is plain.
enum TScriptLanguage { slSQL, slDelphiScript };

// The listing of `text`, line by line: each line's characters classified from the start state of
// a line, class 1 wrapped in a font element of colour "#800000", class 6 in bold, every
// character written as HText writes it, each line followed by CR LF.
QString FormatScript(const QString& text, TScriptLanguage language);

// The page as the code page of the pages (Windows-1251) holds it: a character the code page lacks
// is written as a numeric character reference.
QByteArray PageBytes(const QString& page);
