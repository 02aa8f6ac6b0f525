/*
 * Builds the XmlNode tree from QXmlStreamReader tokens and decodes the Cyrillic single-byte
 * encodings beforehand. Parse keeps the chain of open elements and gathers text until an element
 * starts or ends. Byte input is first checked for a declared encoding, then goes either through a
 * decoder to ParseXmlText or directly to the reader. Errors found while parsing end in
 * EXMLImportError.
 */
#include "XmlTree.h"

#include "srvcore/XMLUtils.h"

#include <corelib/CodePages.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

[[noreturn]] void Corrupt(const QString& fileName, const QXmlStreamReader& reader, const QString& why) {
    throw EXMLImportError(QStringLiteral("Ошибка в документе XML '%1' (строка %2, позиция %3): %4")
                              .arg(fileName)
                              .arg(reader.lineNumber())
                              .arg(reader.columnNumber())
                              .arg(why));
}

void FlushText(XmlNode& parent, QString& pending) {
    // Trimming only decides whether the text is kept; the stored value retains its outer spaces.
    if (!pending.trimmed().isEmpty()) {
        XmlNode text;
        text.IsText = true;
        text.Value = pending;
        parent.Children.push_back(std::move(text));
    }
    pending.clear();
}

XmlNode Parse(QXmlStreamReader& reader, const QString& fileName) {
    XmlNode root;
    bool haveRoot = false;
    // The open elements from the root down to the current one.
    std::vector<XmlNode*> path;
    QString pending;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
                Corrupt(fileName, reader, QStringLiteral("объявления сущностей не допускаются"));
            break;
        case QXmlStreamReader::EntityReference:
            Corrupt(fileName, reader,
                    QStringLiteral("ссылка на неизвестную сущность '%1'").arg(reader.name().toString()));
        case QXmlStreamReader::StartElement: {
            // Counted before the element is added, so 256 levels pass and the 257th is refused.
            // This also bounds the recursion of Text and of the import walks.
            if (int(path.size()) >= MaxXmlDepth)
                Corrupt(fileName, reader, QStringLiteral("слишком глубокая вложенность"));
            XmlNode element;
            element.Name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                element.Attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            if (path.empty()) {
                root = std::move(element);
                haveRoot = true;
                path.push_back(&root);
            } else {
                // Text before a child is stored first, which keeps document order.
                FlushText(*path.back(), pending);
                path.back()->Children.push_back(std::move(element));
                // Adding a sibling may move the earlier siblings in memory, but those are closed
                // and off the path. The path holds only ancestors, whose own vectors do not grow
                // while a descendant is open.
                path.push_back(&path.back()->Children.back());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            FlushText(*path.back(), pending);
            path.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text can arrive in pieces. A comment does not flush it, so "ab<!--x-->cd" becomes
            // one node "abcd".
            if (!path.empty()) pending += reader.text();
            break;
        default:
            break;
        }
    }
    // A parse error also ends the loop, so it has to be told apart from a normal end here.
    if (reader.hasError()) Corrupt(fileName, reader, reader.errorString());
    if (!haveRoot)
        throw EXMLImportError(QStringLiteral("Документ XML '%1' не содержит элементов").arg(fileName));
    return root;
}

// The encoding named by the XML declaration, in lower case; empty when none is named.
QString DeclaredEncoding(const QByteArray& bytes) {
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*?\bencoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])"));
    // Latin-1 maps each byte to one character, so the ASCII declaration is readable before the
    // real encoding is known. Only the first 256 bytes are searched.
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(256)));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace

QString XmlNode::Text() const {
    if (IsText) return Value;
    QString text;
    // Depth first, so <a>x<b>y</b>z</a> gives "xyz".
    for (const XmlNode& child : Children)
        text += child.Text();
    return text;
}

XmlNode ParseXmlText(const QString& text, const QString& fileName) {
    QXmlStreamReader reader;
    reader.addData(text);
    return Parse(reader, fileName);
}

XmlNode ParseXmlBytes(const QByteArray& bytes, const QString& fileName) {
    const QString encoding = DeclaredEncoding(bytes);
    if (encoding == u"windows-1251" || encoding == u"cp1251")
        return ParseXmlText(Cp1251ToStr(bytes), fileName);
    if (encoding == u"iso-8859-5") return ParseXmlText(Iso88595ToStr(bytes), fileName);
    // Other encodings, or none declared, are left to the reader's own detection.
    QXmlStreamReader reader(bytes);
    return Parse(reader, fileName);
}

QString Iso88595ToStr(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char16_t c;
        // These codes equal their Unicode values. The rest, apart from the two signs below, shift
        // by a constant: 0xB0 becomes 0x0400 + 0x10 = 0x0410, the letter А.
        if (b <= 0xA0 || b == 0xAD)
            c = b;
        else if (b == 0xF0)
            c = 0x2116; // numero sign
        else if (b == 0xFD)
            c = 0x00A7; // section sign
        else
            c = char16_t(0x0400 + (b - 0xA0));
        text[i] = QChar(c);
    }
    return text;
}
