/*
 * Parses one XML part into a tree of nodes, lets callers search and change it, and writes it back
 * as text. Parse pulls tokens through ReadNextChecked, which enforces the limits, and hangs each
 * node under the current element; Serialize and AppendXml both go through WriteNode, which escapes
 * text on the way out. Each node owns its children and points back to its parent, and Append,
 * InsertAt and Detach keep the two in step, so nodes should be moved through them. Lookups by
 * local name ignore the prefix, while attributes are matched by their full name.
 */
#include "XmlTree.h"

#include "office/OfficeErrors.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace {

// Characters XML 1.0 cannot hold at all (control characters, U+FFFE, U+FFFF, half a surrogate
// pair) are left out: a part that holds one would not read back.
bool IsXmlChar(QStringView text, qsizetype i) {
    const QChar c = text[i];
    // Either half looks for its partner, so both halves of a pair pass and a lone one fails.
    if (c.isHighSurrogate()) return i + 1 < text.size() && text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate()) return i > 0 && text[i - 1].isHighSurrogate();
    return c.unicode() >= 0x20 ? c.unicode() < 0xFFFE : (c == u'\t' || c == u'\n' || c == u'\r');
}

// Writes a node and its subtree by recursion. `at` is compared by address, so it has to be a node
// of the tree being written, not of a clone; `inside` then appends its own markup after that
// node's children, unescaped.
void WriteNode(const TXmlNode& node, QString& out, const TXmlNode* at, const std::function<void(QString&)>& inside) {
    switch (node.kind) {
    case TXmlNode::Text: AppendXmlEscaped(out, node.text, false); return;
    case TXmlNode::Raw: out += node.text; return;
    case TXmlNode::Element: break;
    }
    out += u'<';
    out += node.name;
    for (const auto& [name, value] : node.attributes) {
        out += u' ';
        out += name;
        out += QLatin1String("=\"");
        AppendXmlEscaped(out, value, true);
        out += u'"';
    }
    out += u'>';
    // Whether the element is empty is known only after its children and `inside` have run, so the
    // length here is compared later. If nothing was added, "<c>" loses its ">" and becomes "<c/>";
    // an element read as "<c></c>" is written in that short form too.
    const qsizetype open = out.size();
    for (const auto& child : node.children) WriteNode(*child, out, at, inside);
    if (&node == at && inside) inside(out);
    if (out.size() == open) {
        out.chop(1);
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1String("</");
    out += node.name;
    out += u'>';
}

} // namespace

void AppendXmlEscaped(QString& out, QStringView text, bool inAttribute) {
    // Runs of plain characters go in whole; only the few that need it are looked at one by one.
    qsizetype plain = 0;
    // `plain` is where the run not yet copied begins. For "a<b", index 1 copies "a", moves `plain`
    // to 2 and writes "&lt;"; the copy after the loop adds "b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool special = c < 0x20 || c == u'&' || c == u'<' || c == u'>' || (c == u'"' && inAttribute) ||
                             (c >= 0xD800 && c < 0xE000) || c >= 0xFFFE;
        if (!special) continue;
        out += text.sliced(plain, i - plain);
        plain = i + 1;
        // `plain` is already past the character, so skipping here is what leaves it out.
        if (!IsXmlChar(text, i)) continue;
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\t':
        case u'\n':
        case u'\r':
            // A parser turns a raw tab or line break in an attribute value into a space; written
            // as "&#10;" a line break survives reading back.
            if (inAttribute) out += QStringLiteral("&#%1;").arg(int(c));
            else out += QChar(c);
            break;
        default: out += QChar(c); // one half of a surrogate pair
        }
    }
    out += text.sliced(plain);
}

void AppendXml(QString& out, const TXmlNode& node) { WriteNode(node, out, nullptr, {}); }

// The caller starts `depth` at 0 and passes the same variable each time. The root element is level
// 1, so level 256 is accepted and 257 throws.
bool ReadNextChecked(QXmlStreamReader& reader, int& depth, const QString& part) {
    if (reader.atEnd()) return false;
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
        throw EOfficeError(QStringLiteral("часть %1 содержит DTD").arg(part));
    case QXmlStreamReader::StartElement:
        if (++depth > MaxXmlDepth)
            throw EOfficeError(QStringLiteral("часть %1 вложена глубже %2 уровней").arg(part).arg(MaxXmlDepth));
        break;
    case QXmlStreamReader::EndElement: --depth; break;
    case QXmlStreamReader::Invalid:
        throw EOfficeError(QStringLiteral("часть %1 повреждена: %2").arg(part, reader.errorString()));
    default: break;
    }
    // The end-of-document token is still handed out with true; the next call finds the reader at
    // its end and answers false.
    return !reader.atEnd() || reader.tokenType() != QXmlStreamReader::Invalid;
}

QStringView LocalName(QStringView qualifiedName) {
    const auto colon = qualifiedName.indexOf(u':');
    // The result is a view into the argument, so it must not outlive that string.
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

QString TXmlNode::Prefix() const {
    const auto colon = name.indexOf(u':');
    return colon < 0 ? QString() : name.left(colon + 1);
}

// A missing attribute and an empty one both read as empty; HasAttribute tells them apart.
QString TXmlNode::Attribute(QStringView qualifiedName) const {
    for (const auto& [n, v] : attributes)
        if (n == qualifiedName) return v;
    return {};
}

bool TXmlNode::HasAttribute(QStringView qualifiedName) const {
    for (const auto& a : attributes)
        if (a.first == qualifiedName) return true;
    return false;
}

void TXmlNode::SetAttribute(const QString& qualifiedName, const QString& value) {
    // An attribute already present keeps its place and a new one goes last, so the order read from
    // the part is preserved.
    for (auto& [n, v] : attributes)
        if (n == qualifiedName) {
            v = value;
            return;
        }
    attributes.emplace_back(qualifiedName, value);
}

void TXmlNode::RemoveAttribute(QStringView qualifiedName) {
    std::erase_if(attributes, [&](const auto& a) { return a.first == qualifiedName; });
}

TXmlNode* TXmlNode::Child(QStringView local) const {
    for (const auto& c : children)
        if (c->Is(local)) return c.get();
    return nullptr;
}

std::vector<TXmlNode*> TXmlNode::Children(QStringView local) const {
    std::vector<TXmlNode*> out;
    for (const auto& c : children)
        if (c->Is(local)) out.push_back(c.get());
    return out;
}

void TXmlNode::Collect(QStringView local, std::vector<TXmlNode*>& out, QStringView skipInside) const {
    for (const auto& c : children) {
        if (c->kind != Element) continue;
        // The test comes before the skip: an element that is itself named `skipInside` can be
        // collected, though nothing within it is. Matches nested in other matches are collected
        // too.
        if (c->Local() == local) out.push_back(c.get());
        if (!skipInside.isEmpty() && c->Local() == skipInside) continue;
        c->Collect(local, out, skipInside);
    }
}

// Direct children only: text within nested elements is not included, and a comment between two
// pieces of text does not part them.
QString TXmlNode::InnerText() const {
    QString text;
    for (const auto& c : children)
        if (c->kind == Text) text += c->text;
    return text;
}

TXmlNode* TXmlNode::Append(std::unique_ptr<TXmlNode> node) {
    return InsertAt(children.size(), std::move(node));
}

TXmlNode* TXmlNode::InsertAt(std::size_t index, std::unique_ptr<TXmlNode> node) {
    node->parent = this;
    TXmlNode* raw = node.get();
    // An index past the end appends. The node itself does not move in memory, so the returned
    // pointer stays good while the tree keeps the node.
    children.insert(children.begin() + std::ptrdiff_t(std::min(index, children.size())), std::move(node));
    return raw;
}

std::size_t TXmlNode::IndexOf(const TXmlNode* child) const {
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) return i;
    // The child count stands for "not found"; Detach relies on it.
    return children.size();
}

// Ownership passes to the caller, and dropping the result destroys the subtree. Null when `child`
// is not a direct child.
std::unique_ptr<TXmlNode> TXmlNode::Detach(const TXmlNode* child) {
    const std::size_t i = IndexOf(child);
    if (i == children.size()) return nullptr;
    std::unique_ptr<TXmlNode> node = std::move(children[i]);
    children.erase(children.begin() + std::ptrdiff_t(i));
    node->parent = nullptr;
    return node;
}

std::unique_ptr<TXmlNode> TXmlNode::NewElement(const QString& name) {
    auto node = std::make_unique<TXmlNode>();
    node->name = name;
    return node;
}

std::unique_ptr<TXmlNode> TXmlNode::NewText(const QString& text) {
    auto node = std::make_unique<TXmlNode>();
    node->kind = Text;
    node->text = text;
    return node;
}

std::unique_ptr<TXmlNode> TXmlNode::Clone() const {
    auto copy = std::make_unique<TXmlNode>();
    copy->kind = kind;
    copy->name = name;
    copy->attributes = attributes;
    copy->text = text;
    // Append sets the parent links within the copy; the copy's own top has none.
    for (const auto& c : children) copy->Append(c->Clone());
    return copy;
}

TXmlTree TXmlTree::Parse(const QByteArray& xml, const QString& part) {
    TXmlTree tree;
    tree.m_root = std::make_unique<TXmlNode>();
    QXmlStreamReader reader(xml);
    // Without namespace processing names come as written, and a prefix with no declaration is no
    // error.
    reader.setNamespaceProcessing(false);
    // `current` is the innermost open element: a start tag descends into the new node, an end tag
    // climbs back. Beginning at the nameless document node gives comments before and after the
    // root element a place as well.
    TXmlNode* current = tree.m_root.get();
    int depth = 0;
    while (ReadNextChecked(reader, depth, part)) {
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            auto node = TXmlNode::NewElement(reader.qualifiedName().toString());
            for (const auto& a : reader.attributes())
                node->attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            for (const auto& ns : reader.namespaceDeclarations()) {
                const QString name =
                    ns.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + ns.prefix();
                // The declaration may already be among the attributes; adding it twice would make
                // the element malformed.
                if (!node->HasAttribute(name)) node->attributes.emplace_back(name, ns.namespaceUri().toString());
            }
            current = current->Append(std::move(node));
            break;
        }
        case QXmlStreamReader::EndElement: current = current->parent; break;
        // CDATA arrives as characters too, and is later written as ordinary escaped text.
        case QXmlStreamReader::Characters: current->Append(TXmlNode::NewText(reader.text().toString())); break;
        case QXmlStreamReader::Comment: {
            auto node = TXmlNode::NewText(QStringLiteral("<!--%1-->").arg(reader.text()));
            // Raw keeps WriteNode from escaping the markup just rebuilt.
            node->kind = TXmlNode::Raw;
            current->Append(std::move(node));
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            auto node = TXmlNode::NewText(
                QStringLiteral("<?%1 %2?>").arg(reader.processingInstructionTarget(), reader.processingInstructionData()));
            node->kind = TXmlNode::Raw;
            current->Append(std::move(node));
            break;
        }
        default: break;
        }
    }
    // After this check DocumentElement is not null for a freshly parsed tree.
    const bool hasElement = std::any_of(tree.m_root->children.begin(), tree.m_root->children.end(),
                                        [](const auto& c) { return c->kind == TXmlNode::Element; });
    if (!hasElement)
        throw EOfficeError(QStringLiteral("часть %1 пуста").arg(part));
    return tree;
}

// The part's own declaration is not kept in the tree, so this one is written whatever the part
// had; it matches the UTF-8 bytes returned. The document node has no name, so its children are
// written and not the node itself.
QByteArray TXmlTree::Serialize(const TXmlNode* at, const std::function<void(QString&)>& inside) const {
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    for (const auto& child : m_root->children) WriteNode(*child, out, at, inside);
    return out.toUtf8();
}

TXmlNode* TXmlTree::DocumentElement() const {
    for (const auto& child : m_root->children)
        if (child->kind == TXmlNode::Element) return child.get();
    return nullptr;
}

TXmlTree TXmlTree::Clone() const {
    TXmlTree copy;
    copy.m_root = m_root->Clone();
    return copy;
}
