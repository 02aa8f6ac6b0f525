#pragma once
// The exchange files of an outside accounting system ("Файл обмена", XML) turned into an SQL
// script by the templates of a rules file. Plain code without widgets: the loader's form
// (S1ETL.h), its tests and its fuzzer use it alike.
//
// Reading: the file is outside bytes. It is refused before parsing when it is larger than
// S1ExchangeMaxFileSize; while parsing, an element deeper than S1ExchangeMaxDepth, more than
// S1ExchangeMaxElements elements, a document type declaration (no entities are ever expanded),
// a malformed document or one without a top element raise ES1ExchangeError with the line.
//
// Rules: ini text with two sections. [RULES]: name=SQL template, one per object rule name
// ("ИмяПравила" of an "Объект") and per table-part name ("Имя" of a "ТабличнаяЧасть").
// [ALIASES]: property name=comma list of placeholders that become NULL with the property's own
// when the property has no value. No rules at all are empty rules: nothing is generated.
//
// Templates hold placeholders "^name^" (names ignoring case): a property's value as an SQL string
// literal (SqlQuotedString), NULL for an empty property; a property of a reference (its type
// begins "СправочникСсылка" or "ДокументСсылка") is named by the reference's name and its own run
// together; "^PARENTKEY^" is the key of the current object, a new braced GUID made when the
// object's rule is found. What is still a placeholder when a statement is finished becomes NULL
// (a caret up to the next caret). A value put in is never searched again: a caret or a
// placeholder name inside a value stays text of its literal.
//
// The walk over the elements (objects, table parts, their records, properties and references)
// is GenerateS1Script's; every statement of an object is followed by those of its table parts'
// records, which carry the object's key.

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

VORNA_EXCEPTION(ES1ExchangeError, Exception)

inline constexpr qint64 S1ExchangeMaxFileSize = 64ll * 1024 * 1024;
inline constexpr int S1ExchangeMaxDepth = 64;
inline constexpr int S1ExchangeMaxElements = 1000000;

inline const QString RSS1ExchangeDamaged = QStringLiteral("Файл обмена поврежден (строка %1): %2");
inline const QString RSS1ExchangeTooLarge =
    QStringLiteral("Файл обмена \"%1\" слишком велик: %2 байт (допустимо не более %3)");

// One element of an exchange file: its name, attributes and own text (for an element with
// children the text between them, blanks at either end dropped).
struct TS1Element {
    QString Name;
    QString Text;
    std::vector<std::pair<QString, QString>> Attributes;
    std::vector<TS1Element> Children;

    // The attribute's value; empty when the element has none.
    QString Attribute(const QString& name) const;
    bool HasValue() const { return !Text.isEmpty(); }
};

// The top element of the exchange file in `bytes` (see top for the refusals).
TS1Element ReadS1Exchange(const QByteArray& bytes);
// The file read whole and parsed; a file that cannot be read raises ES1ExchangeError.
TS1Element ReadS1ExchangeFile(const QString& fileName);

class TS1Rules {
public:
    TS1Rules() = default;
    // The rules of an ini text (its lines).
    static TS1Rules FromIniLines(const QStringList& lines);

    // The template of a rule name; empty when there is none.
    QString Template(const QString& name) const;
    // The placeholders that become NULL with the property `name`.
    QStringList Aliases(const QString& name) const;
    bool IsEmpty() const { return m_templates.empty(); }

private:
    std::vector<std::pair<QString, QString>> m_templates; // lower-case name, template
    std::vector<std::pair<QString, QStringList>> m_aliases;
};

// The names met in the file, as the structure page shows them: objects and table parts
// (image 5), properties (6), references (7).
struct TS1StructureNode {
    QString Name;
    int Image = -1;
    std::vector<std::unique_ptr<TS1StructureNode>> Children;

    // The child of that name (reused, else made with the image).
    TS1StructureNode* Child(const QString& name, int image);
};

struct TS1Script {
    QStringList Statements;
    TS1StructureNode Structure;
};

// The script of the exchange file's top element by the rules. `newKey` makes the objects' keys
// (a new braced GUID each when not given).
TS1Script GenerateS1Script(const TS1Element& top, const TS1Rules& rules,
                           const std::function<QString()>& newKey = {});
// The statements as one script text: each ends with ";" on a line of its own.
QString S1ScriptText(const QStringList& statements);
