#pragma once
// The inside of a TDocxDocument, shared by the files that work on it: the package, the tree of
// the document part, the selection, and the helpers that edit paragraphs and cells.

#include "office/DocxDocument.h"

#include "XmlTree.h"
#include "ZipPackage.h"

#include <optional>
#include <vector>

// One w:t of a paragraph and where its characters start in the paragraph's joined text.
struct TTextPiece {
    TXmlNode* node;
    qsizetype start;
};

struct TReplacement {
    qsizetype start;
    qsizetype end;
    QString value;
};

// The w:t elements of a paragraph in order (those of paragraphs nested in text boxes are
// theirs); `joined` gets their characters.
std::vector<TTextPiece> TextPieces(const TXmlNode& paragraph, QString& joined);
// The text of a w:t; its line breaks and tabs become w:br and w:tab elements of the run, each
// followed by a w:t of its own.
void SetPieceText(TXmlNode& t, const QString& text);
// Applies replacements found in the joined text (in order, not overlapping, none empty) to the
// pieces; each value goes into the piece where its mark starts.
void ApplyReplacements(const std::vector<TTextPiece>& pieces, const std::vector<TReplacement>& replacements);
// Replaces characters start..end of the paragraph's joined text (an empty stretch inserts), in the
// format of the run where it starts; a paragraph without text gets a run.
// `afterBreak`: an empty stretch at the end of a line break or tab is after it, not before.
void ReplaceInParagraph(TXmlNode& paragraph, qsizetype start, qsizetype end, const QString& value,
                        bool afterBreak = false);
// The text of a cell: its paragraphs joined by "\n".
QString CellTextOf(const TXmlNode& cell);
// The cell's content becomes one paragraph in the format of its first paragraph and run.
void ReplaceCellContent(TXmlNode& cell, const QString& text);
// A cell's or row's properties element (w:tcPr, w:trPr), made first in it when missing.
TXmlNode& PropertiesOf(TXmlNode& cellOrRow, const QString& localName);

struct TDocxDocument::State {
    QString file;
    std::optional<TZipPackage> package;
    QString documentPart;
    TXmlTree tree;
    TXmlNode* body = nullptr;

    // The selection: characters selStart..selEnd of the joined text of selParagraph, or the
    // start of the document when selParagraph is null. Whatever removes paragraphs first calls
    // Unselect, so the pointer never outlives its paragraph.
    TXmlNode* selParagraph = nullptr;
    qsizetype selStart = 0;
    qsizetype selEnd = 0;
    // The point follows a line break or tab typed last, which the offsets do not count.
    bool selAfterBreak = false;
    void Unselect(const TXmlNode& removed);

    // Paragraphs of the body in document order, those in tables and text boxes included.
    std::vector<TXmlNode*> Paragraphs() const;
    // Top-level tables: those of the body and of its content controls, not those inside tables
    // or text boxes.
    std::vector<TXmlNode*> Tables() const;
    TXmlNode& Table(int table) const;
    TXmlNode& Row(int table, int row) const;
    TXmlNode& Cell(int table, int row, int column) const;
    TDocxTextPlace PlaceOf(const TXmlNode* node) const;
    // EDocxError when the table holds as many rows as a table may.
    void CheckRoomForRow(int table) const;
    // The prefix of the document's elements ("w:").
    QString W() const { return body->Prefix(); }
};
