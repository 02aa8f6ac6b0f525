/*
 * Reads an exchange file in XML and fills the SQL templates of the rules with its values.
 * ReadS1Exchange builds a tree of elements within limits of size, count and depth;
 * GenerateS1Script walks it with a TGenerator, whose working text travels down and back up the
 * recursion. An object that has a template gives a statement with a key of its own, and the
 * statements of its table records can refer to that key as ^PARENTKEY^. The same walk collects the
 * structure tree, and S1ScriptText joins the statements into one text.
 */
#include "formkit/S1Exchange.h"

#include <corelib/IniFiles.h>
#include <dataset/SqlQuoting.h>
#include <variant/Guid.h>

#include <QFile>
#include <QXmlStreamReader>

#include <optional>
#include <tuple>

namespace {

const QString ObjectElement = QStringLiteral("Объект");
const QString TablePartElement = QStringLiteral("ТабличнаяЧасть");
const QString RecordElement = QStringLiteral("Запись");
const QString PropertyElement = QStringLiteral("Свойство");
const QString ValueElement = QStringLiteral("Значение");
const QString NumberElement = QStringLiteral("ГНпп");
const QString RuleNameAttr = QStringLiteral("ИмяПравила");
const QString NameAttr = QStringLiteral("Имя");
const QString TypeAttr = QStringLiteral("Тип");
const QString ParentKey = QStringLiteral("PARENTKEY");
const QString Null = QStringLiteral("NULL");

[[noreturn]] void Damaged(qint64 line, const QString& why) {
    throw ES1ExchangeError(RSS1ExchangeDamaged.arg(line).arg(why));
}

// Matches only the start of the type, since the name of the catalogue or document follows it, as
// in "СправочникСсылка.Товары". Other types are treated as plain values.
bool IsReferenceType(const QString& type) {
    return type.startsWith(QStringLiteral("СправочникСсылка")) ||
           type.startsWith(QStringLiteral("ДокументСсылка"));
}

// The text of a statement being made: pieces of its template and the literals put in. Only the
// template's pieces are searched for placeholders, so that a value is never read as one.
class TWorkText {
public:
    TWorkText() = default;
    explicit TWorkText(const QString& text) {
        if (!text.isEmpty()) m_pieces.push_back({text, false});
    }

    // An empty text stands for an object or table without a template: nothing is put into it and
    // no statement comes of it, though the walk still records the structure.
    bool IsEmpty() const {
        for (const TPiece& piece : m_pieces)
            if (!piece.Text.isEmpty()) return false;
        return true;
    }

    // Every "^name^" of the template becomes `literal`.
    void Put(const QString& name, const QString& literal) {
        if (name.isEmpty()) return;
        const QString mark = u'^' + name + u'^';
        std::vector<TPiece> result;
        result.reserve(m_pieces.size());
        // With the template "(^A^, ^B^)", putting 7 for A gives the pieces "(", literal "7" and ",
        // ^B^)". Literals are passed over unchanged, so a value that itself contains "^B^"
        // survives a later Put of B. Names match without regard to case.
        for (TPiece& piece : m_pieces) {
            if (piece.Literal) {
                result.push_back(std::move(piece));
                continue;
            }
            qsizetype from = 0;
            for (qsizetype at; (at = piece.Text.indexOf(mark, from, Qt::CaseInsensitive)) >= 0;
                 from = at + mark.size()) {
                if (at > from) result.push_back({piece.Text.mid(from, at - from), false});
                result.push_back({literal, true});
            }
            if (from < piece.Text.size()) result.push_back({piece.Text.mid(from), false});
        }
        m_pieces = std::move(result);
    }

    // The key put in and what is left between carets of the template made NULL.
    void Finish(const QString& key) {
        // The key goes in first, or the loop below would turn ^PARENTKEY^ into NULL. There "(^A^,
        // 5 ^ 2)" becomes "(NULL, 5 ^ 2)": the last caret has no partner and stays.
        Put(ParentKey, SqlQuotedString(key));
        for (TPiece& piece : m_pieces) {
            if (piece.Literal) continue;
            QString& text = piece.Text;
            for (qsizetype at = 0; (at = text.indexOf(u'^', at)) >= 0;) {
                const qsizetype end = text.indexOf(u'^', at + 1);
                if (end < 0) break;
                text.replace(at, end - at + 1, Null);
                at += Null.size();
            }
        }
    }

    QString Text() const {
        QString text;
        for (const TPiece& piece : m_pieces)
            text += piece.Text;
        return text;
    }

private:
    struct TPiece {
        QString Text;
        bool Literal;
    };
    std::vector<TPiece> m_pieces;
};

class TGenerator {
public:
    TGenerator(const TS1Rules& rules, std::function<QString()> newKey, TS1Script& script)
        : m_rules(rules), m_newKey(std::move(newKey)), m_script(script) {}

    // One element's children in order (reference name `ref`, reference mode `refMode`, inside a
    // table part `inTable`); the working text that comes out of them.
    TWorkText Walk(const TS1Element& node, const QString& ref, bool refMode, bool inTable,
                   TS1StructureNode* treeParent, TWorkText text) {
        // A reference property switches these two on for its subtree; otherwise lastName is the
        // name handed down. `current` is the tree node under which the child's properties are
        // listed.
        QString reference = ref;
        bool referenceMode = refMode;
        QString lastName = ref;
        TS1StructureNode* current = treeParent;
        TWorkText recordTemplate;
        TWorkText savedObject;
        TS1StructureNode* rememberedTree = current;
        for (const TS1Element& child : node.Children) {
            // Applies only where there is a text to fill: outside an object, or in one without a
            // template, an empty element goes on to the branches below.
            if (!text.IsEmpty() && !child.HasValue() && child.Children.empty() && !reference.isEmpty()) {
                // An empty property: it and the placeholders it stands for are NULL.
                const QString property =
                    child.Name == PropertyElement ? child.Attribute(NameAttr) : reference;
                for (const QString& alias : m_rules.Aliases(property))
                    text.Put(alias, Null);
                text.Put(property, Null);
                continue;
            }
            bool openedReference = false, openedObject = false, openedTable = false, openedRecord = false;
            bool stepInTable = inTable;
            // An object has a text and key of its own: one met inside another (a damaged or
            // unusual file) must neither empty nor re-key the statement of the one around it.
            std::optional<std::pair<TWorkText, QString>> enclosingObject;
            if (child.Name == ObjectElement) {
                enclosingObject.emplace(text, m_key);
                lastName = child.Attribute(RuleNameAttr);
                text = TWorkText(m_rules.Template(lastName));
                // Objects are listed at the root of the structure tree even when nested, and those
                // of one rule share a node.
                current = m_script.Structure.Child(lastName, 5);
                if (!text.IsEmpty()) {
                    m_key = m_newKey();
                    openedObject = true;
                }
            } else if (child.Name == TablePartElement) {
                rememberedTree = current;
                if (!child.HasValue() && child.Children.empty()) {
                    treeParent = current;
                    continue;
                }
                lastName = child.Attribute(NameAttr);
                // The object's text is set aside while the table's own template is filled record
                // by record. An object without a template leaves its tables without text as well,
                // as their rows would have no parent statement.
                savedObject = text;
                text = savedObject.IsEmpty() ? TWorkText() : TWorkText(m_rules.Template(lastName));
                openedTable = true;
                stepInTable = true;
                current = treeParent->Child(lastName, 5);
            } else if (child.Name == RecordElement && inTable) {
                openedRecord = true;
                // Each record starts from the table's text as it stood before, so a property
                // missing in one row becomes NULL and does not take the value of the row above.
                recordTemplate = text;
            } else if (child.Name == PropertyElement) {
                lastName = child.Attribute(NameAttr);
                current = treeParent->Child(lastName, 6);
                if (IsReferenceType(child.Attribute(TypeAttr))) {
                    referenceMode = true;
                    reference = lastName;
                    openedReference = true;
                    // Child() returns an existing node with its old image, so the mark for a
                    // reference is set here; once set, it stays for later properties of that name.
                    current->Image = 7;
                }
            } else if (child.Name == ValueElement || child.Name == NumberElement) {
                // `node` is the element around the value. For a reference property "Поставщик"
                // that holds a property "Код" the value goes to ^ПоставщикКод^; a plain property
                // "Код" fills ^Код^.
                const QString name = referenceMode ? reference + node.Attribute(NameAttr) : reference;
                text.Put(name, SqlQuotedString(child.Text));
                return text;
            }

            text = Walk(child, referenceMode ? reference : lastName, referenceMode, stepInTable, current,
                        std::move(text));

            if (openedReference) referenceMode = false;
            if (openedRecord && !text.IsEmpty()) {
                // Records wait in m_pending as finished text with the object's key in them,
                // because the object's own statement is complete only after its last child.
                text.Finish(m_key);
                m_pending << text.Text();
                text = recordTemplate;
            }
            if (openedTable) {
                text = savedObject;
                current = rememberedTree;
            }
            if (openedObject) {
                text.Finish(m_key);
                // The object's statement goes ahead of the records queued so far, so that rows
                // referring to its key come after it.
                m_script.Statements << text.Text() << m_pending;
                m_pending.clear();
            }
            if (enclosingObject) std::tie(text, m_key) = std::move(*enclosingObject);
        }
        return text;
    }

private:
    const TS1Rules& m_rules;
    std::function<QString()> m_newKey;
    TS1Script& m_script;
    QStringList m_pending;
    QString m_key;
};

} // namespace

QString TS1Element::Attribute(const QString& name) const {
    for (const auto& [key, value] : Attributes)
        if (key == name) return value;
    return QString();
}

TS1Element ReadS1Exchange(const QByteArray& bytes) {
    if (bytes.size() > S1ExchangeMaxFileSize)
        throw ES1ExchangeError(
            RSS1ExchangeTooLarge.arg(QString()).arg(bytes.size()).arg(S1ExchangeMaxFileSize));
    QXmlStreamReader xml(bytes);
    TS1Element top;
    bool haveTop = false;
    int count = 0;
    // The open elements, outermost first; only the last one gets children, so the others stay put.
    std::vector<TS1Element*> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        // Refusing the type declaration leaves the file no way to define entities, so a reference
        // to one that XML does not know itself is refused below.
        case QXmlStreamReader::DTD:
            Damaged(xml.lineNumber(), QStringLiteral("объявление типа документа не допускается"));
        case QXmlStreamReader::EntityReference:
            Damaged(xml.lineNumber(), QStringLiteral("неизвестная ссылка на сущность"));
        case QXmlStreamReader::StartElement: {
            // Counted before the element is stored, so the limit itself is still allowed. The
            // depth limit also bounds the recursion of TGenerator::Walk, which goes one call
            // deeper for each level.
            if (++count > S1ExchangeMaxElements)
                Damaged(xml.lineNumber(), QStringLiteral("больше %1 элементов").arg(S1ExchangeMaxElements));
            if (int(open.size()) >= S1ExchangeMaxDepth)
                Damaged(xml.lineNumber(), QStringLiteral("вложенность больше %1").arg(S1ExchangeMaxDepth));
            TS1Element* element = &top;
            if (!open.empty()) {
                open.back()->Children.emplace_back();
                element = &open.back()->Children.back();
            } else if (haveTop) {
                Damaged(xml.lineNumber(), QStringLiteral("второй корневой элемент"));
            }
            haveTop = true;
            element->Name = xml.name().toString();
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                element->Attributes.emplace_back(attribute.name().toString(), attribute.value().toString());
            open.push_back(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty()) {
                TS1Element* element = open.back();
                // An element with children collects the line breaks and indents between them,
                // which trim away to nothing; a leaf keeps its text exactly, spaces included.
                if (!element->Children.empty()) element->Text = element->Text.trimmed();
                open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) open.back()->Text += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) Damaged(xml.lineNumber(), xml.errorString());
    if (!haveTop) Damaged(xml.lineNumber(), QStringLiteral("нет ни одного элемента"));
    return top;
}

TS1Element ReadS1ExchangeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ES1ExchangeError(
            QStringLiteral("Не удается открыть файл обмена \"%1\": %2").arg(fileName, file.errorString()));
    if (file.size() > S1ExchangeMaxFileSize)
        throw ES1ExchangeError(
            RSS1ExchangeTooLarge.arg(fileName).arg(file.size()).arg(S1ExchangeMaxFileSize));
    // The file may have grown since its size was checked. Reading one byte over the limit is
    // enough for ReadS1Exchange to notice and refuse it, while memory use stays bounded.
    const QByteArray bytes = file.read(S1ExchangeMaxFileSize + 1);
    if (file.error() != QFile::NoError)
        throw ES1ExchangeError(
            QStringLiteral("Ошибка чтения файла обмена \"%1\": %2").arg(fileName, file.errorString()));
    return ReadS1Exchange(bytes);
}

// Keys are kept in lower case for Template and Aliases, which lower the name they seek. Blank
// parts of an alias list are dropped: "Код, ,Артикул" gives two names.
TS1Rules TS1Rules::FromIniLines(const QStringList& lines) {
    TS1Rules rules;
    TMemIniFile ini;
    ini.SetStrings(lines);
    QStringList keys;
    ini.ReadSection(QStringLiteral("RULES"), keys);
    for (const QString& key : keys)
        rules.m_templates.emplace_back(key.toLower(),
                                       ini.ReadString(QStringLiteral("RULES"), key, QString()));
    ini.ReadSection(QStringLiteral("ALIASES"), keys);
    for (const QString& key : keys) {
        QStringList names;
        for (const QString& name : ini.ReadString(QStringLiteral("ALIASES"), key, QString()).split(u','))
            if (!name.trimmed().isEmpty()) names << name.trimmed();
        rules.m_aliases.emplace_back(key.toLower(), names);
    }
    return rules;
}

// The first rule of that name wins; a name without a rule gives an empty text, which means no
// statement for that object or table.
QString TS1Rules::Template(const QString& name) const {
    const QString key = name.toLower();
    for (const auto& [rule, text] : m_templates)
        if (rule == key) return text;
    return QString();
}

QStringList TS1Rules::Aliases(const QString& name) const {
    const QString key = name.toLower();
    for (const auto& [property, names] : m_aliases)
        if (property == key) return names;
    return {};
}

// Finds a child by name or adds it, so many objects of one rule give one branch; `image` counts
// only for a new node. The returned pointer stays valid as more children are added, because the
// vector holds pointers to the nodes, and Walk depends on that.
TS1StructureNode* TS1StructureNode::Child(const QString& name, int image) {
    for (const auto& child : Children)
        if (child->Name == name) return child.get();
    auto child = std::make_unique<TS1StructureNode>();
    child->Name = name;
    child->Image = image;
    Children.push_back(std::move(child));
    return Children.back().get();
}

TS1Script GenerateS1Script(const TS1Element& top, const TS1Rules& rules,
                           const std::function<QString()>& newKey) {
    TS1Script script;
    // A caller's newKey replaces the GUIDs, for instance to get the same keys on every run. The
    // walk starts with an empty text, so nothing is filled until an object brings a template.
    TGenerator generator(
        rules, newKey ? newKey : [] { return GUIDToString(NewGUID()); }, script);
    generator.Walk(top, QString(), false, false, &script.Structure, TWorkText());
    return script;
}

// Skips blank statements and adds a semicolon only where one is missing: "A ", " " and "B;" give
// the two lines "A;" and "B;".
QString S1ScriptText(const QStringList& statements) {
    QString text;
    for (const QString& statement : statements) {
        const QString trimmed = statement.trimmed();
        if (trimmed.isEmpty()) continue;
        text += trimmed;
        if (!trimmed.endsWith(u';')) text += u';';
        text += u'\n';
    }
    return text;
}
