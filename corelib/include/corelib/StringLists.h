#pragma once
// String lists: lines of text, each with an attached object (not owned). In streams a list is the
// defined property "Strings": a list value of its lines. Its saved text (SaveToBytes) is the lines
// each ended by CR LF, in UTF-8.

#include "corelib/Persistent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Comma text: the items joined by ",". An item that holds a blank, a comma, a double quote or a
// control character is written in double quotes with its inner quotes doubled; a list of one
// empty item is written as two quotes, so that it reads back as one item.
QString CommaText(const QStringList& items);
// The items of a comma text: items end at a comma or at a blank (or control character) outside
// quotes, blanks between items are skipped, a double-quoted item keeps blanks and commas and
// reads a doubled quote as one, and a comma that ends the text adds one empty item.
QStringList CommaTextItems(const QString& text);

class TStrings : public TPersistent {
    VORNA_PERSISTENT(TStrings)

    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0; // EListError outside the list
    virtual void Put(int index, const QString& text) = 0;
    virtual TObject* GetObject(int index) const = 0;
    virtual void PutObject(int index, TObject* object) = 0;
    virtual void InsertObject(int index, const QString& text, TObject* object) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    QString operator[](int index) const { return Get(index); }
    int Add(const QString& text) { return AddObject(text, nullptr); }
    int AddObject(const QString& text, TObject* object);
    void Insert(int index, const QString& text) { InsertObject(index, text, nullptr); }
    // Position of a line equal to `text` ignoring case, -1 when none.
    int IndexOf(const QString& text) const;
    int IndexOfObject(const TObject* object) const;

    // The lines each ended by CR LF; setting splits at CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString& text);
    QStringList ToStringList() const;
    void SetStrings(const QStringList& lines);
    void AddStrings(const TStrings& other);
    QByteArray SaveToBytes() const;
    // UTF-8 text, or code page 1251 when the bytes are not valid UTF-8.
    void LoadFromBytes(const QByteArray& bytes);

    // From another string list: its lines and objects.
    void Assign(const TPersistent& source) override;
    void DefineProperties(TFiler& filer) override;
};

class TStringList : public TStrings {
    VORNA_PERSISTENT(TStringList)

    TStringList() = default;
    explicit TStringList(const QStringList& lines) { SetStrings(lines); }

    int Count() const override { return int(m_items.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void InsertObject(int index, const QString& text, TObject* object) override;
    void Delete(int index) override;
    void Clear() override { m_items.clear(); }

private:
    void Check(int index, int limit) const;
    std::vector<std::pair<QString, TObject*>> m_items;
};
