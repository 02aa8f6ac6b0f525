/*
 * Implements string lists in two layers, plus a comma-separated text format for QStringList.
 * TStrings builds searching, text conversion, copying and streaming on a few basic operations such
 * as Get, Count and InsertObject; TStringList supplies these over a vector of text and object
 * pairs and checks every index. Loading paths clear the list first and then add line by line.
 */
#include "corelib/StringLists.h"

#include "corelib/CodePages.h"
#include "corelib/Filer.h"

#include <QStringDecoder>
#include <algorithm>

namespace {

constexpr QChar CommaQuote = u'"';
constexpr QChar CommaDelimiter = u',';

// Control characters count as blanks too, not just the space.
bool IsCommaBlank(QChar ch) {
    return ch.unicode() <= u' ';
}

} // namespace

QString CommaText(const QStringList& items) {
    // A single empty item is written as two quotes, because an empty text would read back as no
    // items at all.
    if (items.size() == 1 && items.front().isEmpty()) return QString(2, CommaQuote);
    QStringList written;
    written.reserve(items.size());
    for (const QString& item : items) {
        const bool quoted = std::any_of(item.begin(), item.end(), [](QChar ch) {
            return IsCommaBlank(ch) || ch == CommaQuote || ch == CommaDelimiter;
        });
        if (!quoted) {
            written << item;
            continue;
        }
        QString doubled = item;
        // Quotes inside a quoted item are doubled: the items a b and x"y give "a b","x""y".
        doubled.replace(CommaQuote, QString(2, CommaQuote));
        written << CommaQuote + doubled + CommaQuote;
    }
    return written.join(CommaDelimiter);
}

// Blanks separate items just as commas do, so a b gives two items unless it is quoted. A quoted
// item without a closing quote runs to the end of the text.
QStringList CommaTextItems(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && IsCommaBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == CommaQuote) {
            // Up to the closing quote; a doubled quote stands for one.
            for (++i; i < n; ++i) {
                if (text[i] != CommaQuote) {
                    item += text[i];
                } else if (i + 1 < n && text[i + 1] == CommaQuote) {
                    item += CommaQuote;
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            const qsizetype start = i;
            // At a comma this loop takes nothing, which gives the empty item between two commas;
            // the comma is then consumed below, so the outer loop still moves on.
            while (i < n && !IsCommaBlank(text[i]) && text[i] != CommaDelimiter)
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        skipBlanks();
        if (i < n && text[i] == CommaDelimiter) {
            // A comma as the very last character means one more, empty item: a, gives a and an
            // empty string.
            if (i + 1 == n) items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

const TClassInfo& TStrings::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TStrings>(QStringLiteral("TStrings"), &TPersistent::StaticClass()).Build();
    return info;
}

int TStrings::AddObject(const QString& text, TObject* object) {
    const int index = Count();
    InsertObject(index, text, object);
    return index;
}

// Ignores case and returns the first match, or -1.
int TStrings::IndexOf(const QString& text) const {
    for (int i = 0; i < Count(); ++i)
        if (Get(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object) return i;
    return -1;
}

// The last line gets a line end too; SetText does not turn that into an extra empty line.
QString TStrings::Text() const {
    QString text;
    for (int i = 0; i < Count(); ++i)
        text += Get(i) + QStringLiteral("\r\n");
    return text;
}

// Accepts CR, LF and CRLF as line ends. An item that itself contains a line break therefore comes
// back from Text as several items.
void TStrings::SetText(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines << text.mid(start, i - start);
        // Steps over the LF of a CRLF pair, which would otherwise add an empty line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last line end is a line only if it is not empty.
    if (start < text.size()) lines << text.mid(start);
    SetStrings(lines);
}

QStringList TStrings::ToStringList() const {
    QStringList lines;
    for (int i = 0; i < Count(); ++i)
        lines << Get(i);
    return lines;
}

void TStrings::SetStrings(const QStringList& lines) {
    Clear();
    for (const QString& line : lines)
        Add(line);
}

void TStrings::AddStrings(const TStrings& other) {
    for (int i = 0; i < other.Count(); ++i)
        AddObject(other.Get(i), other.GetObject(i));
}

QByteArray TStrings::SaveToBytes() const {
    return Text().toUtf8();
}

// Bytes that are not valid UTF-8 are read as Windows-1251 instead.
void TStrings::LoadFromBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding runs on conversion to QString, so the result must be stored as one before hasError
    // is asked.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = Cp1251ToStr(bytes);
    SetText(text);
}

void TStrings::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TStrings*>(&source);
    if (!other) return TPersistent::Assign(source);
    // Without this check Clear would empty the source before it is copied.
    if (other == this) return;
    Clear();
    AddStrings(*other);
}

// Only the texts are streamed, not the attached objects. The last argument tells the filer whether
// there is anything to write.
void TStrings::DefineProperties(TFiler& filer) {
    filer.DefineProperty(
        QStringLiteral("Strings"),
        [this](TReader& reader) {
            Clear();
            reader.ReadListBegin();
            while (!reader.EndOfList())
                Add(reader.ReadString());
            reader.ReadListEnd();
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (int i = 0; i < Count(); ++i)
                writer.WriteString(Get(i));
            writer.WriteListEnd();
        },
        Count() > 0);
}

const TClassInfo& TStringList::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TStringList>(QStringLiteral("TStringList"), &TStrings::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// The limit is exclusive: readers pass Count(), while InsertObject passes Count() + 1 so that
// inserting at the end is allowed.
void TStringList::Check(int index, int limit) const {
    if (index < 0 || index >= limit)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

QString TStringList::Get(int index) const {
    Check(index, Count());
    return m_items[size_t(index)].first;
}

void TStringList::Put(int index, const QString& text) {
    Check(index, Count());
    m_items[size_t(index)].first = text;
}

TObject* TStringList::GetObject(int index) const {
    Check(index, Count());
    return m_items[size_t(index)].second;
}

void TStringList::PutObject(int index, TObject* object) {
    Check(index, Count());
    m_items[size_t(index)].second = object;
}

void TStringList::InsertObject(int index, const QString& text, TObject* object) {
    Check(index, Count() + 1);
    m_items.insert(m_items.begin() + index, {text, object});
}

// Drops the pair only; the attached object is not deleted.
void TStringList::Delete(int index) {
    Check(index, Count());
    m_items.erase(m_items.begin() + index);
}
