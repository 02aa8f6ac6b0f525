#pragma once
// The small document tree the XML import walks: elements with their attributes in order and
// their children, and text nodes. Comments and processing instructions are left out, and so is
// text made of whitespace only.

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

struct XmlNode {
    bool IsText = false;
    QString Name;  // elements
    QString Value; // text nodes
    std::vector<std::pair<QString, QString>> Attributes;
    std::vector<XmlNode> Children;

    // The text of every text node below, in document order.
    QString Text() const;
};

// Nesting deeper than this is refused as corrupt.
inline constexpr int MaxXmlDepth = 256;

// The root element of a document given as text (its encoding declaration is not consulted) or
// as bytes (decoded as the declaration says; windows-1251 and ISO-8859-5 included). Raises
// EXMLImportError for a document that is not well-formed, declares entities or nests too deep.
XmlNode ParseXmlText(const QString& text, const QString& fileName);
XmlNode ParseXmlBytes(const QByteArray& bytes, const QString& fileName);

// ISO-8859-5 bytes as text.
QString Iso88595ToStr(const QByteArray& bytes);
