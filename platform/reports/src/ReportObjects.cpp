/*
 * Gives the memo, line and picture objects of a report their two outward forms, a binary layout
 * record and a set of named properties, and keeps the registry that creates objects by class name.
 * These classes call the TfrView method first and then handle their own fields, so the common part
 * leads both in the record and in the property list. Bad layout data ends in
 * TfrLayoutReader::Fail, a bad property value in EReportError. Package classes and the designer's
 * handler are shared between threads, each behind its own lock.
 */
#include "reports/ReportObjects.h"

#include "DesignPropertyCaptions.h"

#include "reports/ReportErrors.h"
#include "reports/ReportLayout.h"

#include <mutex>
#include <vector>

namespace {

// These bits, like those of the two enums below, are stored in layout files. Renumbering them
// would change the meaning of files already saved.
enum FontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum MemoFlag : std::uint8_t { mfWordWrap = 1, mfStretched = 2 };
enum PictureFlag : std::uint8_t { pfKeepAspect = 1, pfStretch = 2 };
// Both limits apply to layout reading and to property setting, so a value accepted in the one is
// not refused by the other.
constexpr double kMaxFontSize = 500.0;
constexpr double kMaxFrameWidth = 20.0;

// The order of fields must match ReadFont. The style flags share one byte: bold and underlined
// gives 1 | 4 = 5.
void WriteFont(TfrLayoutWriter& w, const TfrFont& font) {
    w.WriteString(font.Family);
    w.WriteDouble(font.Size);
    w.WriteU8(std::uint8_t((font.Bold ? fsBold : 0) | (font.Italic ? fsItalic : 0) |
                           (font.Underline ? fsUnderline : 0) | (font.StrikeOut ? fsStrikeOut : 0)));
    w.WriteColor(font.Color);
}

TfrFont ReadFont(TfrLayoutReader& r) {
    TfrFont font;
    font.Family = r.ReadString();
    font.Size = r.ReadDouble();
    // ReadDouble has already refused NaN, which would slip through both comparisons.
    if (font.Size < 1.0 || font.Size > kMaxFontSize)
        TfrLayoutReader::Fail(QStringLiteral("размер шрифта %1").arg(font.Size));
    const std::uint8_t style = r.ReadBits(fsBold | fsItalic | fsUnderline | fsStrikeOut, "шрифта");
    font.Bold = style & fsBold;
    font.Italic = style & fsItalic;
    font.Underline = style & fsUnderline;
    font.StrikeOut = style & fsStrikeOut;
    font.Color = r.ReadColor();
    return font;
}

void WriteFrame(TfrLayoutWriter& w, const TfrFrame& frame) {
    w.WriteU8(frame.Lines);
    w.WriteDouble(frame.Width);
    w.WriteColor(frame.Color);
}

TfrFrame ReadFrame(TfrLayoutReader& r) {
    TfrFrame frame;
    // Bits outside frAll are refused rather than dropped.
    frame.Lines = r.ReadBits(frAll, "рамки");
    frame.Width = r.ReadMm(true);
    // ReadMm has ruled out negative values and the general maximum; a frame line has this narrower
    // limit of its own.
    if (frame.Width > kMaxFrameWidth)
        TfrLayoutReader::Fail(QStringLiteral("толщина рамки %1 мм").arg(frame.Width));
    frame.Color = r.ReadColor();
    return frame;
}

// Classes added by packages; the built-in ones are answered before this list is looked at.
// Registrations come from package start-up and shut-down, look-ups from layout readers on any
// thread: one lock guards the list.
struct ObjectClass {
    QString name;
    TfrObjectFactory factory;
    TfrControlInfo control;
};
std::mutex& ClassesLock() {
    static std::mutex lock;
    return lock;
}
std::vector<ObjectClass>& Classes() {
    static std::vector<ObjectClass> classes;
    return classes;
}

// These names cannot be taken by packages, and they lead the list of registered classes.
const QStringList& BuiltInClasses() {
    static const QStringList names = {QStringLiteral("TfrMemoView"), QStringLiteral("TfrLineView"),
                                      QStringLiteral("TfrPictureView")};
    return names;
}

std::mutex& DesignerLock() {
    static std::mutex lock;
    return lock;
}
// Access it with DesignerLock held.
std::function<void()>& DesignerHandler() {
    static std::function<void()> handler;
    return handler;
}

// Names offered for every view. GetPropValue and SetPropValue of TfrView compare against the same
// names in upper case, so a new entry needs a branch in both.
const char* const kViewProperties[] = {"Name", "Tag", "Left", "Top", "Width", "Height"};

} // namespace

// ---------------------------------------------------------------- properties of the visual objects

namespace {

const QString kBoolChoices = QStringLiteral("False;True;");
// The position of a word is the numeric value of its enum member, because ChoiceOf and ChoiceText
// convert by index. Reordering a list without its enum would assign the wrong alignment. The
// trailing semicolon adds no item, since empty parts are skipped.
const QString kHAlignChoices = QStringLiteral("Left;Right;Center;Justify;");
const QString kVAlignChoices = QStringLiteral("Top;Center;Bottom;");

// Without a kind the property is edited as plain text and has no list of choices.
void AddProperty(std::vector<TfrPropertyDef>& properties, const QString& name,
                 TfrPropertyKind kind = TfrPropertyKind::pkText, const QString& choices = QString()) {
    TfrPropertyDef property;
    property.Name = name;
    property.Kind = kind;
    property.Choices = choices;
    properties.push_back(std::move(property));
}

void AddBool(std::vector<TfrPropertyDef>& properties, const QString& name) {
    AddProperty(properties, name, TfrPropertyKind::pkChoice, kBoolChoices);
}

bool Is(const QString& key, const char* name) {
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Strings are matched after trimming and without regard to case: "true" and "1" give true,
// "False", "0" and a blank string give false, and other text throws. Values that are not strings
// use the variant's own conversion.
bool BoolOf(const Variant& value) {
    if (value.IsString()) {
        const QString text = value.ToString().trimmed();
        if (Is(text, "True") || text == QLatin1String("1")) return true;
        if (Is(text, "False") || text == QLatin1String("0") || text.isEmpty()) return false;
        throw EReportError(QStringLiteral("Значение \"%1\" не логическое").arg(text));
    }
    return value.ToBool();
}

// Converts a property value and holds it between low and high, both included. `what` is the
// property name, used for the caption in the message.
double NumberOf(const Variant& value, double low, double high, const QString& what) {
    double number = 0;
    if (value.IsString()) {
        bool ok = false;
        // A decimal comma is accepted: " 12,5 " becomes 12.5. Text with several separators, such
        // as "1,234.5", turns into "1.234.5" and is refused.
        number = value.ToString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok) throw EReportError(QStringLiteral("Значение \"%1\" не число").arg(value.ToString()));
    } else {
        number = value.ToDouble();
    }
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    if (!(number >= low && number <= high))
        throw EReportError(QStringLiteral("%1: значение %2 вне пределов %3..%4")
                               .arg(frPropertyCaption(what))
                               .arg(number)
                               .arg(low)
                               .arg(high));
    return number;
}

// Returns the index of the word, which callers cast to the enum: "center" gives 2 in the
// horizontal list and 1 in the vertical one. Numbers are not accepted in place of words.
int ChoiceOf(const Variant& value, const QString& choices, const QString& what) {
    const QStringList items = choices.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString text = value.ToString().trimmed();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    throw EReportError(QStringLiteral("%1: значение \"%2\" не из списка %3")
                           .arg(frPropertyCaption(what), text, items.join(QStringLiteral(", "))));
}

QString ChoiceText(int index, const QString& choices) {
    // An index outside the list gives an empty string instead of failing.
    return choices.split(QLatin1Char(';'), Qt::SkipEmptyParts).value(index);
}

// Shared by memos and pictures. The four side names must match kFrameBits, through which GetFrame
// and SetFrame find them.
void DefineFrame(std::vector<TfrPropertyDef>& properties) {
    for (const char* name : {"FrameLeft", "FrameTop", "FrameRight", "FrameBottom"})
        AddBool(properties, QString::fromLatin1(name));
    AddProperty(properties, QStringLiteral("FrameWidth"));
    AddProperty(properties, QStringLiteral("FrameColor"));
}

struct FrameBit {
    const char* name;
    TfrFrameLine bit;
};
// Ties a property name to its bit in TfrFrame::Lines, so reading and setting a side need no branch
// per side.
constexpr FrameBit kFrameBits[] = {
    {"FrameLeft", frLeft}, {"FrameTop", frTop}, {"FrameRight", frRight}, {"FrameBottom", frBottom}};

// The last step of the look-up in memos and pictures; Null tells the caller that no such property
// exists.
Variant GetFrame(const TfrFrame& frame, const QString& name) {
    for (const FrameBit& entry : kFrameBits)
        if (Is(name, entry.name)) return Variant(bool(frame.Lines & entry.bit));
    if (Is(name, "FrameWidth")) return Variant(frame.Width);
    if (Is(name, "FrameColor")) return Variant(frColorText(frame.Color));
    return Variant::Null();
}

// A name that is not a frame property is ignored, which lets callers pass on whatever they did not
// recognize themselves.
void SetFrame(TfrFrame& frame, const QString& name, const Variant& value) {
    for (const FrameBit& entry : kFrameBits)
        if (Is(name, entry.name)) {
            // Sets or clears one bit and leaves the other sides alone: with left and top on,
            // turning top off keeps left.
            frame.Lines = BoolOf(value) ? std::uint8_t(frame.Lines | entry.bit)
                                        : std::uint8_t(frame.Lines & ~entry.bit);
            return;
        }
    if (Is(name, "FrameWidth"))
        frame.Width = NumberOf(value, 0, kMaxFrameWidth, name);
    else if (Is(name, "FrameColor"))
        frame.Color = frParseColor(value.ToString());
}

} // namespace

TfrView::~TfrView() = default;

// Strips the prefix and the suffix if present: "TfrMemoView" gives "Memo". A class name with
// neither comes back whole.
QString TfrView::BaseName() const {
    QString name = ClassName();
    if (name.startsWith(QLatin1String("Tfr"))) name.remove(0, 3);
    if (name.endsWith(QLatin1String("View"))) name.chop(4);
    return name;
}

void TfrView::DefineProperties(std::vector<TfrPropertyDef>& properties) {
    for (const char* name : kViewProperties) {
        TfrPropertyDef property;
        property.Name = QString::fromLatin1(name);
        properties.push_back(std::move(property));
    }
}

// Null means the name is not one of the common properties; derived classes test for it before
// trying their own.
Variant TfrView::GetPropValue(const QString& name) const {
    const QString key = name.toUpper();
    if (key == QLatin1String("NAME")) return Variant(Name);
    if (key == QLatin1String("TAG")) return Variant(Tag);
    if (key == QLatin1String("LEFT")) return Variant(Bounds.left());
    if (key == QLatin1String("TOP")) return Variant(Bounds.top());
    if (key == QLatin1String("WIDTH")) return Variant(Bounds.width());
    if (key == QLatin1String("HEIGHT")) return Variant(Bounds.height());
    return Variant::Null();
}

// Unknown names are passed over without an error, because derived classes call this first for
// their own properties as well.
void TfrView::SetPropValue(const QString& name, const Variant& value) {
    const QString key = name.toUpper();
    // Bounds stay within what a layout file may hold.
    const double mm = reports::kMaxLayoutMm;
    // Left and Top move the rectangle and keep its size, while Width and Height keep the top left
    // corner. A box 20 wide at 10 spans 30 to 50 after Left is set to 30. A value that fails in
    // NumberOf throws before Bounds is touched.
    if (key == QLatin1String("NAME"))
        Name = value.ToString();
    else if (key == QLatin1String("TAG"))
        Tag = value.ToString();
    else if (key == QLatin1String("LEFT"))
        Bounds.moveLeft(NumberOf(value, -mm, mm, name));
    else if (key == QLatin1String("TOP"))
        Bounds.moveTop(NumberOf(value, -mm, mm, name));
    else if (key == QLatin1String("WIDTH"))
        Bounds.setWidth(NumberOf(value, 0, mm, name));
    else if (key == QLatin1String("HEIGHT"))
        Bounds.setHeight(NumberOf(value, 0, mm, name));
}

void TfrNonVisualControl::LoadFromStream(TfrLayoutReader& reader) {
    // Cleared before loading, so a second load into the same object does not keep variables from
    // the first.
    m_variables.clear();
    TfrView::LoadFromStream(reader);
}

// The order here is the layout format and must match LoadFromStream.
void TfrView::SaveToStream(TfrLayoutWriter& w) const {
    w.WriteString(Name);
    w.WriteDouble(Bounds.left());
    w.WriteDouble(Bounds.top());
    w.WriteDouble(Bounds.width());
    w.WriteDouble(Bounds.height());
    w.WriteString(Tag);
}

void TfrView::LoadFromStream(TfrLayoutReader& r) {
    Name = r.ReadString();
    // Read into locals because C++ does not fix the order in which function arguments are
    // evaluated; reading inside the QRectF call could mix up the four numbers. Position may be
    // negative, size may not.
    const double left = r.ReadMm();
    const double top = r.ReadMm();
    const double width = r.ReadMm(true);
    const double height = r.ReadMm(true);
    Bounds = QRectF(left, top, width, height);
    Tag = r.ReadString();
}

void TfrMemoView::SaveToStream(TfrLayoutWriter& w) const {
    TfrView::SaveToStream(w);
    w.WriteString(Text);
    WriteFont(w, Font);
    WriteFrame(w, Frame);
    w.WriteColor(FillColor);
    // Two alignments share a byte: horizontal in bits 0 and 1, vertical in bits 2 and 3.
    // Horizontal 2 with vertical 1 gives 2 | 4 = 6, and loading splits it again into 6 & 3 = 2 and
    // 6 >> 2 = 1.
    w.WriteU8(std::uint8_t(std::uint8_t(HAlign) | (std::uint8_t(VAlign) << 2)));
    w.WriteU8(std::uint8_t((WordWrap ? mfWordWrap : 0) | (Stretched ? mfStretched : 0)));
    w.WriteString(DisplayFormat);
}

void TfrMemoView::LoadFromStream(TfrLayoutReader& r) {
    TfrView::LoadFromStream(r);
    Text = r.ReadString();
    Font = ReadFont(r);
    Frame = ReadFrame(r);
    FillColor = r.ReadColor();
    const std::uint8_t align = r.ReadBits(0x0F, "выравнивания");
    // Two bits can hold a number past vaBottom, so it is refused before the cast. The horizontal
    // list has four entries and fills its two bits, so it needs no such check.
    if ((align >> 2) > std::uint8_t(TfrVAlign::vaBottom))
        TfrLayoutReader::Fail(QStringLiteral("вертикальное выравнивание %1").arg(align >> 2));
    HAlign = TfrHAlign(align & 3);
    VAlign = TfrVAlign(align >> 2);
    const std::uint8_t flags = r.ReadBits(mfWordWrap | mfStretched, "текста");
    WordWrap = flags & mfWordWrap;
    Stretched = flags & mfStretched;
    DisplayFormat = r.ReadString();
}

// Width here is the thickness of the line; the extent of the object is in Bounds, written by the
// base class.
void TfrLineView::SaveToStream(TfrLayoutWriter& w) const {
    TfrView::SaveToStream(w);
    w.WriteDouble(Width);
    w.WriteColor(Color);
}

void TfrLineView::LoadFromStream(TfrLayoutReader& r) {
    TfrView::LoadFromStream(r);
    Width = r.ReadMm(true);
    if (Width > kMaxFrameWidth) TfrLayoutReader::Fail(QStringLiteral("толщина линии %1 мм").arg(Width));
    Color = r.ReadColor();
}

void TfrPictureView::SaveToStream(TfrLayoutWriter& w) const {
    TfrView::SaveToStream(w);
    // The image goes in as the encoded bytes it was given, without being decoded.
    w.WriteBytes(Picture);
    w.WriteString(Source);
    w.WriteU8(std::uint8_t((KeepAspect ? pfKeepAspect : 0) | (Stretch ? pfStretch : 0)));
    WriteFrame(w, Frame);
}

void TfrPictureView::LoadFromStream(TfrLayoutReader& r) {
    TfrView::LoadFromStream(r);
    // The bytes are not checked for being an image; GetPropValue finds that out when it describes
    // them.
    Picture = r.ReadBytes();
    Source = r.ReadString();
    const std::uint8_t flags = r.ReadBits(pfKeepAspect | pfStretch, "рисунка");
    KeepAspect = flags & pfKeepAspect;
    Stretch = flags & pfStretch;
    Frame = ReadFrame(r);
}

// Registering a name again replaces its factory, button and hint in place, so the class keeps its
// position in the list. Names are compared without regard to case, and a built-in name throws.
void frRegisterControl(const QString& className, const TfrObjectFactory& factory, const QImage& paletteButton,
                       const QString& hint) {
    if (BuiltInClasses().contains(className, Qt::CaseInsensitive))
        throw EReportError(QStringLiteral("Класс %1 встроен в генератор отчетов").arg(className));
    const std::lock_guard<std::mutex> guard(ClassesLock());
    for (ObjectClass& entry : Classes())
        if (entry.name.compare(className, Qt::CaseInsensitive) == 0) {
            entry.factory = factory;
            entry.control = {paletteButton, hint};
            return;
        }
    Classes().push_back({className, factory, {paletteButton, hint}});
}

// Goes through the same entry, so using it on a class registered with a palette button clears that
// button and its hint.
void frRegisterObject(const QString& className, const TfrObjectFactory& factory) {
    frRegisterControl(className, factory, QImage(), QString());
}

// Built-in and unknown classes both give an empty result, as only registered ones are searched.
TfrControlInfo frControlInfo(const QString& className) {
    const std::lock_guard<std::mutex> guard(ClassesLock());
    for (const ObjectClass& entry : Classes())
        if (entry.name.compare(className, Qt::CaseInsensitive) == 0) return entry.control;
    return {};
}

// There is one handler: a new one replaces the old, and an empty function switches the
// notification off.
void frSetDesignerModified(std::function<void()> handler) {
    const std::lock_guard<std::mutex> guard(DesignerLock());
    DesignerHandler() = std::move(handler);
}

void frDesignerModified() {
    std::function<void()> handler;
    {
        const std::lock_guard<std::mutex> guard(DesignerLock());
        // The handler is copied and then called without the lock, so it may call
        // frSetDesignerModified itself; with the lock held that would deadlock.
        handler = DesignerHandler();
    }
    if (handler) handler();
}

// A name that is not registered is no error. Built-in classes are not in this list and stay
// available.
void frUnRegisterObject(const QString& className) {
    const std::lock_guard<std::mutex> guard(ClassesLock());
    std::erase_if(Classes(),
                  [&](const ObjectClass& e) { return e.name.compare(className, Qt::CaseInsensitive) == 0; });
}

// Returns null for an unknown class, so callers must test the result.
std::unique_ptr<TfrView> frCreateObject(const QString& className) {
    if (className == QLatin1String("TfrMemoView")) return std::make_unique<TfrMemoView>();
    if (className == QLatin1String("TfrLineView")) return std::make_unique<TfrLineView>();
    if (className == QLatin1String("TfrPictureView")) return std::make_unique<TfrPictureView>();
    TfrObjectFactory factory;
    {
        // Only the copy of the factory is made under the lock. It runs afterwards and may
        // therefore use the registry itself.
        const std::lock_guard<std::mutex> guard(ClassesLock());
        for (const ObjectClass& entry : Classes())
            if (entry.name.compare(className, Qt::CaseInsensitive) == 0) factory = entry.factory;
    }
    return factory ? factory() : nullptr;
}

// Built-in names come first, then package classes in the order of their registration.
QStringList frRegisteredObjectClasses() {
    QStringList names = BuiltInClasses();
    const std::lock_guard<std::mutex> guard(ClassesLock());
    for (const ObjectClass& entry : Classes())
        names << entry.name;
    return names;
}

// Gives "#AARRGGBB" in capitals, so opaque red is "#FFFF0000". Invalid and fully transparent
// colors both give an empty string, which frParseColor reads back as transparent.
QString frColorText(const QColor& color) {
    if (!color.isValid() || color.alpha() == 0) return QString();
    return color.name(QColor::HexArgb).toUpper();
}

QColor frParseColor(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QColor(Qt::transparent);
    // Qt accepts color names such as "red" here as well as the "#" forms.
    const QColor color = QColor::fromString(trimmed);
    if (!color.isValid()) throw EReportError(QStringLiteral("\"%1\" не цвет").arg(trimmed));
    return color;
}

// The names listed here need matching branches in GetPropValue and SetPropValue, or the property
// will show nothing or ignore input.
void TfrMemoView::DefineProperties(std::vector<TfrPropertyDef>& properties) {
    TfrView::DefineProperties(properties);
    AddProperty(properties, QStringLiteral("Text"), TfrPropertyKind::pkEditor);
    AddProperty(properties, QStringLiteral("FontName"));
    AddProperty(properties, QStringLiteral("FontSize"));
    for (const char* name : {"FontBold", "FontItalic", "FontUnderline", "FontStrikeOut"})
        AddBool(properties, QString::fromLatin1(name));
    AddProperty(properties, QStringLiteral("FontColor"));
    DefineFrame(properties);
    AddProperty(properties, QStringLiteral("FillColor"));
    AddProperty(properties, QStringLiteral("HAlign"), TfrPropertyKind::pkChoice, kHAlignChoices);
    AddProperty(properties, QStringLiteral("VAlign"), TfrPropertyKind::pkChoice, kVAlignChoices);
    AddBool(properties, QStringLiteral("WordWrap"));
    AddBool(properties, QStringLiteral("Stretched"));
    AddProperty(properties, QStringLiteral("DisplayFormat"));
}

Variant TfrMemoView::GetPropValue(const QString& name) const {
    const Variant inherited = TfrView::GetPropValue(name);
    // A common property has been answered; Null means the name still has to be tried against the
    // memo's own.
    if (!inherited.IsNull()) return inherited;
    if (Is(name, "Text")) return Variant(Text);
    if (Is(name, "FontName")) return Variant(Font.Family);
    if (Is(name, "FontSize")) return Variant(Font.Size);
    if (Is(name, "FontBold")) return Variant(Font.Bold);
    if (Is(name, "FontItalic")) return Variant(Font.Italic);
    if (Is(name, "FontUnderline")) return Variant(Font.Underline);
    if (Is(name, "FontStrikeOut")) return Variant(Font.StrikeOut);
    if (Is(name, "FontColor")) return Variant(frColorText(Font.Color));
    if (Is(name, "FillColor")) return Variant(frColorText(FillColor));
    if (Is(name, "HAlign")) return Variant(ChoiceText(int(HAlign), kHAlignChoices));
    if (Is(name, "VAlign")) return Variant(ChoiceText(int(VAlign), kVAlignChoices));
    if (Is(name, "WordWrap")) return Variant(WordWrap);
    if (Is(name, "Stretched")) return Variant(Stretched);
    if (Is(name, "DisplayFormat")) return Variant(DisplayFormat);
    // Frame sides, width and color are answered here, and unknown names get Null.
    return GetFrame(Frame, name);
}

void TfrMemoView::SetPropValue(const QString& name, const Variant& value) {
    // Runs for every name and ignores those it does not know. A common name such as "Left" is
    // handled here, then matches nothing below and ends in SetFrame, which ignores it in turn.
    TfrView::SetPropValue(name, value);
    if (Is(name, "Text"))
        Text = value.ToString();
    else if (Is(name, "FontName"))
        Font.Family = value.ToString();
    else if (Is(name, "FontSize"))
        Font.Size = NumberOf(value, 1, kMaxFontSize, name);
    else if (Is(name, "FontBold"))
        Font.Bold = BoolOf(value);
    else if (Is(name, "FontItalic"))
        Font.Italic = BoolOf(value);
    else if (Is(name, "FontUnderline"))
        Font.Underline = BoolOf(value);
    else if (Is(name, "FontStrikeOut"))
        Font.StrikeOut = BoolOf(value);
    else if (Is(name, "FontColor"))
        Font.Color = frParseColor(value.ToString());
    else if (Is(name, "FillColor"))
        FillColor = frParseColor(value.ToString());
    else if (Is(name, "HAlign"))
        HAlign = TfrHAlign(ChoiceOf(value, kHAlignChoices, name));
    else if (Is(name, "VAlign"))
        VAlign = TfrVAlign(ChoiceOf(value, kVAlignChoices, name));
    else if (Is(name, "WordWrap"))
        WordWrap = BoolOf(value);
    else if (Is(name, "Stretched"))
        Stretched = BoolOf(value);
    else if (Is(name, "DisplayFormat"))
        DisplayFormat = value.ToString();
    else
        SetFrame(Frame, name, value);
}

void TfrLineView::DefineProperties(std::vector<TfrPropertyDef>& properties) {
    TfrView::DefineProperties(properties);
    // Called LineWidth because "Width" is already the width of the object's rectangle in the base
    // class.
    AddProperty(properties, QStringLiteral("LineWidth"));
    AddProperty(properties, QStringLiteral("Color"));
}

Variant TfrLineView::GetPropValue(const QString& name) const {
    const Variant inherited = TfrView::GetPropValue(name);
    if (!inherited.IsNull()) return inherited;
    // The member Width is the line's thickness; the property "Width" was answered above from
    // Bounds.
    if (Is(name, "LineWidth")) return Variant(Width);
    if (Is(name, "Color")) return Variant(frColorText(Color));
    return Variant::Null();
}

void TfrLineView::SetPropValue(const QString& name, const Variant& value) {
    TfrView::SetPropValue(name, value);
    // The upper limit equals the one in LoadFromStream, so a thickness set here can be loaded
    // again.
    if (Is(name, "LineWidth"))
        Width = NumberOf(value, 0, kMaxFrameWidth, name);
    else if (Is(name, "Color"))
        Color = frParseColor(value.ToString());
}

void TfrPictureView::DefineProperties(std::vector<TfrPropertyDef>& properties) {
    TfrView::DefineProperties(properties);
    AddProperty(properties, QStringLiteral("Picture"), TfrPropertyKind::pkEditor);
    AddProperty(properties, QStringLiteral("Source"));
    AddBool(properties, QStringLiteral("KeepAspect"));
    AddBool(properties, QStringLiteral("Stretch"));
    DefineFrame(properties);
}

// The picture itself is represented by a short description, not by its bytes.
Variant TfrPictureView::GetPropValue(const QString& name) const {
    const Variant inherited = TfrView::GetPropValue(name);
    if (!inherited.IsNull()) return inherited;
    if (Is(name, "Picture")) {
        if (Picture.isEmpty()) return Variant(QStringLiteral("(нет)"));
        // The bytes are decoded on each request just to learn the size: a 640 by 480 image reads
        // "(640 x 480)", and bytes Qt cannot decode get their own text.
        const QImage image = QImage::fromData(Picture);
        return Variant(image.isNull() ? QStringLiteral("(не рисунок)")
                                      : QStringLiteral("(%1 x %2)").arg(image.width()).arg(image.height()));
    }
    if (Is(name, "Source")) return Variant(Source);
    if (Is(name, "KeepAspect")) return Variant(KeepAspect);
    if (Is(name, "Stretch")) return Variant(Stretch);
    return GetFrame(Frame, name);
}

// "Picture" has no branch here: the name falls through to SetFrame and is ignored, so the
// description returned by GetPropValue cannot overwrite the image.
void TfrPictureView::SetPropValue(const QString& name, const Variant& value) {
    TfrView::SetPropValue(name, value);
    if (Is(name, "Source"))
        Source = value.ToString();
    else if (Is(name, "KeepAspect"))
        KeepAspect = BoolOf(value);
    else if (Is(name, "Stretch"))
        Stretch = BoolOf(value);
    else
        SetFrame(Frame, name, value);
}
