#pragma once
// The objects of a band report: memos (text with bracketed expressions), lines and pictures on
// the bands of report pages, and non-visual controls on dialog pages.
//
// Geometry is in millimetres; an object's bounds are relative to the top-left corner of its band
// (of its page, for controls). Every object carries a Tag: a text with bracketed expressions like
// a memo's, evaluated for each printed copy of the object (drill-down tags carry the values of
// the row they were printed for).
//
// Memo texts. "[expression]" is replaced by the expression's value; brackets nest
// ("[Orders['Сумма']]"), quoted texts inside an expression may hold brackets, and a "[" that is
// never closed is plain text. What an expression may name is told in BandReport.h.
//
// Classes are known by name (frRegisterObject) so that a layout can name the class of each
// object it holds; the three visual classes are built in, packages add controls.

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TfrDataOwner;
class TfrLayoutReader;
class TfrLayoutWriter;

// A property as the designer's inspector shows it: a text, a choice among texts (Choices lists
// them, each followed by ";"), or a text with a button that runs Editor.
enum class TfrPropertyKind : std::uint8_t { pkText, pkChoice, pkEditor };
struct TfrPropertyDef {
    QString Name;
    TfrPropertyKind Kind = TfrPropertyKind::pkText;
    QString Choices;
    std::function<void()> Editor;
};

struct TfrFont {
    QString Family = QStringLiteral("Sans Serif");
    double Size = 10.0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    QColor Color = QColor(Qt::black);
    friend bool operator==(const TfrFont&, const TfrFont&) = default;
};

// Lines drawn along the edges of an object.
enum TfrFrameLine : std::uint8_t { frLeft = 1, frTop = 2, frRight = 4, frBottom = 8, frAll = 15 };

struct TfrFrame {
    std::uint8_t Lines = 0; // TfrFrameLine bits
    double Width = 0.2;     // mm
    QColor Color = QColor(Qt::black);
    friend bool operator==(const TfrFrame&, const TfrFrame&) = default;
};

// Property values as the designer and scripts see them. Booleans are Boolean values (choices
// "False;True;"), sizes numbers in mm (fonts in points), colours texts "#AARRGGBB" (empty: none),
// alignments the texts of their choices. A value out of its range raises EReportError and
// leaves the object as it was. The frame of memos and pictures is "FrameLeft", "FrameTop",
// "FrameRight", "FrameBottom", "FrameWidth" and "FrameColor".
QString frColorText(const QColor& color);
// EReportError for a text that names no colour.
QColor frParseColor(const QString& text);

enum class TfrHAlign : std::uint8_t { haLeft, haRight, haCenter, haJustify };
enum class TfrVAlign : std::uint8_t { vaTop, vaCenter, vaBottom };

class TfrView : public TObject {
public:
    ~TfrView() override;

    QString Name;
    QRectF Bounds; // mm, relative to the band (the page, for controls)
    QString Tag;

    virtual std::unique_ptr<TfrView> Clone() const = 0;
    // Whether the object is printed (controls are not).
    virtual bool IsVisual() const { return true; }
    // The name new objects of the class are numbered from in the designer ("Memo" gives Memo1).
    virtual QString BaseName() const;

    // Properties by name (ignoring case), for the designer and for scripts. Every object has
    // "Name", "Tag", "Left", "Top", "Width" and "Height"; a class adds its own after calling the
    // inherited DefineProperties. GetPropValue answers Null for a name it does not know, and
    // SetPropValue leaves such a name alone: a class asks the inherited one first.
    virtual void DefineProperties(std::vector<TfrPropertyDef>& properties);
    virtual Variant GetPropValue(const QString& name) const;
    virtual void SetPropValue(const QString& name, const Variant& value);
    // The object's own data in the layout file; descendants write and read their part after
    // the part every object has (ReportLayout.h).
    virtual void SaveToStream(TfrLayoutWriter& writer) const;
    virtual void LoadFromStream(TfrLayoutReader& reader);
    // Called once the whole layout the object came in has been read: what an object does to the
    // world outside the report (linking datasets) waits until then, so that a layout refused
    // half way changes nothing.
    virtual void Loaded() {}

protected:
    TfrView() = default;
    TfrView(const TfrView&) = default;
};

class TfrMemoView : public TfrView {
public:
    QString ClassName() const override { return QStringLiteral("TfrMemoView"); }

    QString Text; // lines joined by "\n"
    TfrFont Font;
    TfrFrame Frame;
    QColor FillColor = QColor(Qt::transparent);
    TfrHAlign HAlign = TfrHAlign::haLeft;
    TfrVAlign VAlign = TfrVAlign::vaTop;
    bool WordWrap = true;
    // The object grows down to hold all its lines (and its band with it, when that stretches).
    bool Stretched = false;
    // A picture for values: numbers through FormatFloat, dates through FormatDateTime; empty
    // shows values as VarToStr does.
    QString DisplayFormat;

    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrMemoView>(*this); }
    // "Text", the font ("FontName", "FontSize", "FontBold", "FontItalic", "FontUnderline",
    // "FontStrikeOut", "FontColor"), the frame (FrameProperties), "FillColor", "HAlign",
    // "VAlign", "WordWrap", "Stretched", "DisplayFormat".
    void DefineProperties(std::vector<TfrPropertyDef>& properties) override;
    Variant GetPropValue(const QString& name) const override;
    void SetPropValue(const QString& name, const Variant& value) override;
    void SaveToStream(TfrLayoutWriter& writer) const override;
    void LoadFromStream(TfrLayoutReader& reader) override;
};

// A line from the top-left to the bottom-right corner of its bounds: a zero height draws a
// horizontal line, a zero width a vertical one.
class TfrLineView : public TfrView {
public:
    QString ClassName() const override { return QStringLiteral("TfrLineView"); }

    double Width = 0.2; // mm
    QColor Color = QColor(Qt::black);

    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrLineView>(*this); }
    // "LineWidth" and "Color".
    void DefineProperties(std::vector<TfrPropertyDef>& properties) override;
    Variant GetPropValue(const QString& name) const override;
    void SetPropValue(const QString& name, const Variant& value) override;
    void SaveToStream(TfrLayoutWriter& writer) const override;
    void LoadFromStream(TfrLayoutReader& reader) override;
};

// A picture: the image kept in the layout (any format Qt reads), or, when Source is set, the
// image that expression gives for each printed copy (a blob field: "Goods.Photo").
class TfrPictureView : public TfrView {
public:
    QString ClassName() const override { return QStringLiteral("TfrPictureView"); }

    QByteArray Picture;
    QString Source;
    bool KeepAspect = true;
    // Scaled to the bounds (keeping its aspect when asked); otherwise drawn at its own size,
    // centred and cut to the bounds.
    bool Stretch = true;
    TfrFrame Frame;

    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrPictureView>(*this); }
    // "Picture" (an editor: the designer loads a file; the value tells the image's size),
    // "Source", "KeepAspect", "Stretch" and the frame (FrameProperties).
    void DefineProperties(std::vector<TfrPropertyDef>& properties) override;
    Variant GetPropValue(const QString& name) const override;
    void SetPropValue(const QString& name, const Variant& value) override;
    void SaveToStream(TfrLayoutWriter& writer) const override;
    void LoadFromStream(TfrLayoutReader& reader) override;
};

// Root of the controls that dialog pages hold; they are kept and streamed, never printed.
//
// A control works on the datasets of its report's data owner (set by the report when the
// control is read, added, or the report's owner changes), and keeps per-object variables of the
// engine, name=value texts that reading the control clears.
class TfrNonVisualControl : public TfrView {
public:
    bool IsVisual() const override { return false; }

    TfrDataOwner* DataOwner() const noexcept { return m_dataOwner; }
    virtual void SetDataOwner(TfrDataOwner* owner) { m_dataOwner = owner; }
    QMap<QString, QString>& Variables() noexcept { return m_variables; }
    const QMap<QString, QString>& Variables() const noexcept { return m_variables; }

    void LoadFromStream(TfrLayoutReader& reader) override;

protected:
    TfrNonVisualControl() = default;
    TfrNonVisualControl(const TfrNonVisualControl&) = default;

private:
    TfrDataOwner* m_dataOwner = nullptr; // not owned
    QMap<QString, QString> m_variables;
};

// Object classes by name. The built-in classes are always known; registering a built-in name
// raises EReportError, registering another name again replaces its factory.
using TfrObjectFactory = std::function<std::unique_ptr<TfrView>()>;
void frRegisterObject(const QString& className, const TfrObjectFactory& factory);
void frUnRegisterObject(const QString& className);
// A new object of the class; nullptr when no class of that name is known.
std::unique_ptr<TfrView> frCreateObject(const QString& className);
QStringList frRegisteredObjectClasses();

// A control class for dialog pages, with its button on the designer's palette (a 16 x 16
// picture) and its hint. Unregistered with frUnRegisterObject.
void frRegisterControl(const QString& className, const TfrObjectFactory& factory, const QImage& paletteButton,
                       const QString& hint);
struct TfrControlInfo {
    QImage PaletteButton;
    QString Hint;
};
// Empty for a class registered without palette information, or not at all.
TfrControlInfo frControlInfo(const QString& className);

// Tells the designer that the report it edits was changed by an object's own editor; the designer
// sets the handler while it runs (nothing happens without one).
void frSetDesignerModified(std::function<void()> handler);
void frDesignerModified();
