#pragma once
// A small element tree of one XML part that keeps everything it does not change: qualified names
// with their prefixes, namespace declarations as plain attributes, whitespace-only text (spaces
// between runs of a document matter), comments and processing instructions. Parts are edited
// in this tree and written back whole.
//
// Parsing refuses what no Office part holds and what would let outside bytes run away: a DTD
// (and with it every entity declaration), nesting deeper than MaxXmlDepth, and malformed XML.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QXmlStreamReader;

constexpr int MaxXmlDepth = 256;

// Reads the next token of an outside part; throws EOfficeError for a DTD, for nesting deeper
// than MaxXmlDepth and for malformed XML (naming `part`). `depth` is the caller's counter of
// open elements. Answers false at the end of the document.
bool ReadNextChecked(QXmlStreamReader& reader, int& depth, const QString& part);

// The name without its prefix: "w:t" -> "t".
QStringView LocalName(QStringView qualifiedName);

struct TXmlNode {
    enum Kind { Element, Text, Raw } kind = Element; // Raw: a comment or a processing instruction, as written
    QString name;                                    // qualified element name
    std::vector<std::pair<QString, QString>> attributes;
    QString text;                                    // Text: the characters; Raw: the markup
    std::vector<std::unique_ptr<TXmlNode>> children;
    TXmlNode* parent = nullptr;

    QStringView Local() const { return LocalName(name); }
    bool Is(QStringView local) const { return kind == Element && Local() == local; }
    // The prefix with its colon ("w:"), for naming new elements beside this one.
    QString Prefix() const;

    QString Attribute(QStringView qualifiedName) const;
    bool HasAttribute(QStringView qualifiedName) const;
    void SetAttribute(const QString& qualifiedName, const QString& value);
    void RemoveAttribute(QStringView qualifiedName);

    // The first child element with this local name, or null.
    TXmlNode* Child(QStringView local) const;
    std::vector<TXmlNode*> Children(QStringView local) const;
    // Every descendant element with this local name in document order, not looking inside
    // elements named `skipInside` (when given).
    void Collect(QStringView local, std::vector<TXmlNode*>& out, QStringView skipInside = {}) const;
    // The characters of all Text children.
    QString InnerText() const;

    TXmlNode* Append(std::unique_ptr<TXmlNode> node);
    TXmlNode* InsertAt(std::size_t index, std::unique_ptr<TXmlNode> node);
    std::size_t IndexOf(const TXmlNode* child) const;
    std::unique_ptr<TXmlNode> Detach(const TXmlNode* child);
    // A new element (no attributes, no children).
    static std::unique_ptr<TXmlNode> NewElement(const QString& name);
    static std::unique_ptr<TXmlNode> NewText(const QString& text);
    std::unique_ptr<TXmlNode> Clone() const;
};

// Appends a text as XML writes it: "&", "<", ">" (and in an attribute value '"', tabs and line
// breaks) escaped; characters XML 1.0 cannot hold at all are left out.
void AppendXmlEscaped(QString& out, QStringView text, bool inAttribute);
// Appends a node as written in its part.
void AppendXml(QString& out, const TXmlNode& node);

class TXmlTree {
public:
    // Throws EOfficeError naming `part` when the bytes are no acceptable XML.
    static TXmlTree Parse(const QByteArray& xml, const QString& part);
    // With the usual standalone declaration. `inside`, when given, writes more content into the
    // element `at`, after its children (the rows of a sheet kept outside the tree).
    QByteArray Serialize(const TXmlNode* at = nullptr, const std::function<void(QString&)>& inside = {}) const;

    TXmlNode& Root() const { return *m_root; }
    // The first element of the document (its root element); null for none.
    TXmlNode* DocumentElement() const;
    TXmlTree Clone() const;

private:
    std::unique_ptr<TXmlNode> m_root; // a document node of kind Element with no name
};
