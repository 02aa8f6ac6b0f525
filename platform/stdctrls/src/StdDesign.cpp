// The standard controls on the designer's palette.

#include "StdDesign.h"
#include "StdClasses.h"
#include "StdMembers.h"
#include "StdPictures.h"
#include "stdctrls/StdControls.h"

#include <script/ScriptDesign.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace stdctrls {

namespace {

using S = QString;
using TTypes = std::vector<std::pair<QString, QString>>;

// One object is returned twice so that each field of TDesignInstance gets its own base of T,
// converted by the compiler; T must therefore have a constructor taking just a QWidget*. A parent
// that is not a widget, or is null, casts to null, and the control is then made without a parent.
// With a parent, Qt's ownership applies: the parent deletes the control.
template <class T> TDesignInstance Make(QObject* parent) {
    auto* made = new T(qobject_cast<QWidget*>(parent));
    return {made, made};
}

// What every control streams, then the class's own.
TTypes ControlTypes(const TTypes& own, bool winControl = true) {
    // The type names are keys, not just labels: RegisterStdDesign registers editors under the same
    // spellings, so "TAlign" here finds the list of EnumTypes and "TColor" the colour editor. A
    // misspelt name would match neither.
    TTypes types{{S("Left"), S("Integer")},   {S("Top"), S("Integer")},     {S("Width"), S("Integer")},
                 {S("Height"), S("Integer")}, {S("Align"), S("TAlign")},    {S("Anchors"), S("TAnchors")},
                 {S("Color"), S("TColor")},   {S("Enabled"), S("Boolean")}, {S("Font"), S("TFont")},
                 {S("Hint"), S("String")},    {S("Tag"), S("Integer")},     {S("Visible"), S("Boolean")}};
    // The flag has to agree with the base class in StdClasses.h: TLabel, TImage and TBevel derive
    // from TControl alone and pass false, the others derive from TWinControl and keep the default.
    // TLabel thus gets 12 shared entries and 4 of its own, TCheckBox 12 + 2 + 3 = 17.
    if (winControl) {
        types.emplace_back(S("TabOrder"), S("Integer"));
        types.emplace_back(S("TabStop"), S("Boolean"));
    }
    types.insert(types.end(), own.begin(), own.end());
    return types;
}

// The name serves twice, as the class name and as the key of the palette picture, so both must be
// spelt alike. The factory and the type list are taken by value and moved on.
TDesignClass Control(const QString& name, TDesignFactory create, bool container, const QString& hint,
                     TTypes types) {
    TDesignClass cls(name, std::move(create), container);
    cls.hint = hint;
    cls.picture = PalettePicture(name);
    cls.propertyTypes = std::move(types);
    return cls;
}

// An enumerated property: its members by name in a list to choose from.
class TEnumEditor : public IScriptPropertyEditor {
public:
    // A name's position in the list is the number it stands for, so the list must keep the order
    // of the C++ enum.
    explicit TEnumEditor(QStringList names) : m_names(std::move(names)) {}
    unsigned Attributes() const override { return paValueList; }
    // For TAlignment 2 shows as taCenter, while a number outside the list, say 7, shows as plain
    // "7" instead of failing or reading past the end.
    QString GetValue(const Variant& value) const override {
        const int i = value.ToInt();
        return i >= 0 && i < m_names.size() ? m_names[i] : value.ToString();
    }
    // The reverse of GetValue for names: spaces around the text and letter case don't matter, so "
    // tacenter " gives 2. Text that is no name in the list, a number included, raises
    // EConvertError with the allowed names, and no value is returned.
    Variant SetValue(const QString& text) const override {
        for (int i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(text.trimmed(), Qt::CaseInsensitive) == 0) return Variant(i);
        throw EConvertError(
            S("«%1» — недопустимое значение; допустимы: %2").arg(text, m_names.join(S(", "))));
    }
    QStringList GetValues() const override { return m_names; }

private:
    QStringList m_names;
};

// A colour: by name (clRed) or as $00BBGGRR.
class TColorEditor : public IScriptPropertyEditor {
public:
    unsigned Attributes() const override { return paValueList; }
    // A name wins over the number: 0x0000FF shows as clRed. A colour without a name is written as
    // eight hex digits, padded with zeros; the cast to unsigned keeps a negative int in that form
    // too, as its 32-bit pattern and without a minus sign.
    QString GetValue(const Variant& value) const override {
        const int color = value.ToInt();
        const QString name = ColorName(color);
        return name.isEmpty() ? S("$%1").arg(uint(color), 8, 16, QLatin1Char('0')).toUpper() : name;
    }
    // Names are tried first, then a number: hexadecimal after "$", decimal otherwise. "clred",
    // "$000000FF" and "255" all give 255.
    Variant SetValue(const QString& text) const override {
        const QString t = text.trimmed();
        for (const auto& [name, value] : ColorNames())
            if (name.compare(t, Qt::CaseInsensitive) == 0) return Variant(value);
        bool ok = false;
        // toUInt reports failure for a lone "$", a minus sign or a number over 32 bits, and that
        // becomes the EConvertError below. Reading as unsigned matters because GetValue can write
        // values such as $FFFFFFFF, which would not fit a signed int; the cast on return restores
        // the original bits.
        const uint value = t.startsWith(u'$') ? t.mid(1).toUInt(&ok, 16) : t.toUInt(&ok);
        if (!ok) throw EConvertError(S("«%1» — не цвет: имя (clRed) или число ($00BBGGRR)").arg(text));
        return Variant(int(value));
    }
    QStringList GetValues() const override {
        QStringList names;
        for (const auto& entry : ColorNames())
            names << entry.first;
        return names;
    }
};

// Lines of a memo or a list: edited in a dialog of their own, one line a line.
class TStringsEditor : public IScriptPropertyEditor {
public:
    // The text shown is only a count of lines and can't be parsed back into them, so it is marked
    // read-only and changes go through Edit.
    unsigned Attributes() const override { return paDialog | paReadOnly; }
    QString GetValue(const Variant& value) const override {
        return S("(строк: %1)").arg(LinesOf(value).size());
    }
    // Text with line breaks becomes an array, one element a line: "a", a break and "b" give two
    // elements.
    Variant SetValue(const QString& text) const override { return LinesValue(text.split(u'\n')); }
    // Returns true only when the value was replaced. After Cancel, or OK with the same lines, the
    // value is left as it came. It may come in as a TStrings object, but a changed one goes out as
    // a new array: the dialog doesn't write into the object itself, so the caller has to assign
    // the result.
    bool Edit(QObject* parentWindow, Variant& value) const override {
        // The dialog lives on the stack and is the parent of the widgets made with new below, so
        // they go with it on every return. A parent that is no widget gives a dialog without a
        // parent.
        QDialog dialog(qobject_cast<QWidget*>(parentWindow));
        dialog.setObjectName(S("StringsEditor"));
        dialog.setWindowTitle(S("Редактор строк"));
        auto* edit = new QPlainTextEdit(&dialog);
        const QStringList lines = LinesOf(value);
        edit->setPlainText(lines.join(u'\n'));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        // Only the captions are replaced; the buttons keep their roles, so accepted and rejected
        // are still emitted as connected below.
        buttons->button(QDialogButtonBox::Ok)->setText(S("ОК"));
        buttons->button(QDialogButtonBox::Cancel)->setText(S("Отмена"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(buttons);
        dialog.resize(360, 260);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QString text = edit->toPlainText();
        // Splitting an empty string would give one empty line, not none, so an emptied editor is
        // treated apart and yields a list of zero lines.
        const QStringList edited = text.isEmpty() ? QStringList() : text.split(u'\n');
        if (edited == lines) return false;
        value = LinesValue(edited);
        return true;
    }

private:
    // Takes both forms a value can have here: a live TStrings object, or the array LinesValue
    // builds. The array is walked by its own bounds, since a script array need not start at 0. Any
    // other value counts as no lines.
    static QStringList LinesOf(const Variant& value) {
        if (auto* strings = value.ToObjectAs<TStrings>()) return strings->Lines();
        QStringList lines;
        if (value.IsArray())
            for (int i = value.LowBound(); i <= value.HighBound(); ++i)
                lines << value.GetElement(i).ToString();
        return lines;
    }
    // The form in which edited lines leave the editor; LinesOf reads it back, so the two must
    // change together.
    static Variant LinesValue(const QStringList& lines) {
        std::vector<Variant> items;
        for (const QString& line : lines)
            items.emplace_back(line);
        return Variant::ArrayOf(items);
    }
};

} // namespace

// The index of a name is its numeric value, so each list must follow the enum declaration:
// csDropDownList stands third and is 2. A member inserted or moved in StdClasses.h has to be
// inserted or moved here too, or the editors will show and store the wrong one. The table is built
// on the first call and lives until the program ends, so references to it stay valid.
const std::vector<TEnumType>& EnumTypes() {
    static const std::vector<TEnumType> types{
        {S("TAlign"), {S("alNone"), S("alTop"), S("alBottom"), S("alLeft"), S("alRight"), S("alClient")}},
        {S("TAnchorKind"), {S("akLeft"), S("akTop"), S("akRight"), S("akBottom")}},
        {S("TShiftState"), {S("ssShift"), S("ssAlt"), S("ssCtrl")}},
        {S("TFontStyle"), {S("fsBold"), S("fsItalic"), S("fsUnderline"), S("fsStrikeOut")}},
        {S("TAlignment"), {S("taLeftJustify"), S("taRightJustify"), S("taCenter")}},
        {S("TScrollStyle"), {S("ssNone"), S("ssHorizontal"), S("ssVertical"), S("ssBoth")}},
        {S("TCheckBoxState"), {S("cbUnchecked"), S("cbChecked"), S("cbGrayed")}},
        {S("TComboBoxStyle"), {S("csDropDown"), S("csSimple"), S("csDropDownList")}},
        {S("TPanelBevel"), {S("bvNone"), S("bvLowered"), S("bvRaised"), S("bvSpace")}},
        {S("TBevelShape"),
         {S("bsBox"), S("bsFrame"), S("bsTopLine"), S("bsBottomLine"), S("bsLeftLine"), S("bsRightLine"),
          S("bsSpacer")}},
        {S("TBevelStyle"), {S("bsLowered"), S("bsRaised")}},
        {S("TCloseAction"), {S("caNone"), S("caHide"), S("caFree"), S("caMinimize")}},
        {S("TFormBorderStyle"),
         {S("bsNone"), S("bsSingle"), S("bsSizeable"), S("bsDialog"), S("bsToolWindow"), S("bsSizeToolWin")}},
        {S("TPosition"),
         {S("poDesigned"), S("poDefault"), S("poDefaultPosOnly"), S("poDefaultSizeOnly"), S("poScreenCenter"),
          S("poDesktopCenter"), S("poMainFormCenter"), S("poOwnerFormCenter")}}};
    return types;
}

// The type name must match exactly, letter case included. An unknown type gives an empty list, not
// an error.
QStringList EnumNames(const QString& type) {
    for (const TEnumType& e : EnumTypes())
        if (e.type == type) return e.names;
    return {};
}

// Sets are listed in EnumTypes under the type of their elements, so this maps the set's name to
// it: TAnchors gives akLeft, akTop, akRight, akBottom. An empty result means that the type is not
// one of these two sets.
QStringList SetNames(const QString& type) {
    if (type == S("TAnchors")) return EnumNames(S("TAnchorKind"));
    if (type == S("TFontStyles")) return EnumNames(S("TFontStyle"));
    return {};
}

// Red is the lowest byte and blue the third: clRed is 0x0000FF, clBlue 0xFF0000, the reverse of
// the usual RRGGBB. The order of the entries is also the order of the editor's drop-down list.
const std::vector<std::pair<QString, int>>& ColorNames() {
    static const std::vector<std::pair<QString, int>> names{{S("clBlack"), 0x000000},
                                                            {S("clMaroon"), 0x000080},
                                                            {S("clGreen"), 0x008000},
                                                            {S("clOlive"), 0x008080},
                                                            {S("clNavy"), 0x800000},
                                                            {S("clPurple"), 0x800080},
                                                            {S("clTeal"), 0x808000},
                                                            {S("clGray"), 0x808080},
                                                            {S("clSilver"), 0xC0C0C0},
                                                            {S("clRed"), 0x0000FF},
                                                            {S("clLime"), 0x00FF00},
                                                            {S("clYellow"), 0x00FFFF},
                                                            {S("clBlue"), 0xFF0000},
                                                            {S("clFuchsia"), 0xFF00FF},
                                                            {S("clAqua"), 0xFFFF00},
                                                            {S("clWhite"), 0xFFFFFF},
                                                            {S("clBtnFace"), clBtnFace},
                                                            {S("clWindow"), clWindow},
                                                            {S("clWindowText"), clWindowText},
                                                            {S("clBtnText"), clBtnText},
                                                            {S("clNone"), clNone},
                                                            {S("clDefault"), clDefault}};
    return names;
}

// If two names shared a number, the earlier entry would win. An empty string means no name, which
// TColorEditor takes as the sign to write the number in hex.
QString ColorName(int color) {
    for (const auto& [name, value] : ColorNames())
        if (value == color) return name;
    return QString();
}

// Three steps: the components of the palette page with their factories, then the classes that are
// described but not put on that page, then the editors, tied to properties by the type names used
// in the first two.
void RegisterStdDesign() {
    const TTypes caption{{S("Caption"), S("TCaption")}};
    // The flag after each factory says whether the control may hold others: true for TGroupBox,
    // TPanel and TPageControl. Each property type must be spelt as in EnumTypes or in the
    // registrations at the end for its editor to be found.
    RegisterComponents(
        StdControlsPage,
        {Control(S("TLabel"), Make<TLabel>, false, S("Надпись"),
                 ControlTypes({{S("Caption"), S("TCaption")},
                               {S("Alignment"), S("TAlignment")},
                               {S("AutoSize"), S("Boolean")},
                               {S("WordWrap"), S("Boolean")}},
                              false)),
         Control(S("TEdit"), Make<TEdit>, false, S("Поле ввода"),
                 ControlTypes({{S("Text"), S("TCaption")},
                               {S("ReadOnly"), S("Boolean")},
                               {S("MaxLength"), S("Integer")},
                               {S("PasswordChar"), S("Char")}})),
         Control(S("TMemo"), Make<TMemo>, false, S("Многострочное поле"),
                 ControlTypes({{S("Lines"), S("TStrings")},
                               {S("ReadOnly"), S("Boolean")},
                               {S("WordWrap"), S("Boolean")},
                               {S("ScrollBars"), S("TScrollStyle")}})),
         Control(S("TButton"), Make<TButton>, false, S("Кнопка"),
                 ControlTypes({{S("Caption"), S("TCaption")},
                               {S("Default"), S("Boolean")},
                               {S("Cancel"), S("Boolean")},
                               {S("ModalResult"), S("Integer")}})),
         Control(S("TCheckBox"), Make<TCheckBox>, false, S("Флажок"),
                 ControlTypes({{S("Caption"), S("TCaption")},
                               {S("AllowGrayed"), S("Boolean")},
                               {S("State"), S("TCheckBoxState")}})),
         Control(S("TRadioButton"), Make<TRadioButton>, false, S("Переключатель"),
                 ControlTypes({{S("Caption"), S("TCaption")}, {S("Checked"), S("Boolean")}})),
         Control(S("TListBox"), Make<TListBox>, false, S("Список"),
                 ControlTypes({{S("Items"), S("TStrings")},
                               {S("MultiSelect"), S("Boolean")},
                               {S("ItemIndex"), S("Integer")}})),
         Control(S("TComboBox"), Make<TComboBox>, false, S("Поле со списком"),
                 ControlTypes({{S("Style"), S("TComboBoxStyle")},
                               {S("Items"), S("TStrings")},
                               {S("ItemIndex"), S("Integer")},
                               {S("Text"), S("TCaption")},
                               {S("DropDownCount"), S("Integer")}})),
         Control(S("TGroupBox"), Make<TGroupBox>, true, S("Группа"), ControlTypes(caption)),
         Control(S("TPanel"), Make<TPanel>, true, S("Панель"),
                 ControlTypes({{S("Caption"), S("TCaption")},
                               {S("Alignment"), S("TAlignment")},
                               {S("BevelOuter"), S("TPanelBevel")}})),
         Control(
             S("TImage"), Make<TImage>, false, S("Рисунок"),
             ControlTypes(
                 {{S("Picture"), S("TPicture")}, {S("Stretch"), S("Boolean")}, {S("Center"), S("Boolean")}},
                 false)),
         Control(S("TBevel"), Make<TBevel>, false, S("Рамка"),
                 ControlTypes({{S("Shape"), S("TBevelShape")}, {S("Style"), S("TBevelStyle")}}, false)),
         Control(S("TPageControl"), Make<TPageControl>, true, S("Набор страниц"),
                 ControlTypes({{S("ActivePage"), S("TTabSheet")}})),
         [] {
             // Make doesn't fit here: a timer is no widget, and its constructor also needs the
             // `live` argument. False keeps a timer made by this factory from ticking at once,
             // even though Enabled is true by default.
             TDesignClass timer(S("TTimer"), [](QObject* parent) {
                 auto* made = new TTimer(parent, false);
                 return TDesignInstance{made, made};
             });
             timer.hint = S("Таймер");
             timer.picture = PalettePicture(timer.name);
             timer.propertyTypes = {{S("Enabled"), S("Boolean")}, {S("Interval"), S("Cardinal")}};
             // The counterpart of the false above: a timer from this factory is made not live, and
             // this hook is what calls GoLive on it.
             timer.loaded = [](TObject& self) { As<TTimer>(self).GoLive(); };
             return timer;
         }()});

    // The form and the page sheet have factories and may hold controls, but go to RegisterClasses
    // rather than to the palette page.
    TDesignClass form(S("TForm"), Make<TForm>, true);
    form.propertyTypes = ControlTypes({{S("Caption"), S("TCaption")},
                                       {S("BorderStyle"), S("TFormBorderStyle")},
                                       {S("Position"), S("TPosition")}});
    // A handler is stored in the form's onCreate field after Make has built the form, so the event
    // is fired from this hook and not from the factory.
    form.started = [](TObject& self) { As<TForm>(self).Fire(As<TForm>(self).onCreate); };
    TDesignClass sheet(S("TTabSheet"), Make<TTabSheet>, true);
    sheet.propertyTypes = ControlTypes({{S("Caption"), S("TCaption")}});
    // TFont, TStrings and TPicture get no factory, only property types: they are described as
    // parts of a control, as the picture is a member of TImage.
    TDesignClass font(S("TFont"));
    font.propertyTypes = {{S("Color"), S("TColor")},
                          {S("Name"), S("TFontName")},
                          {S("Size"), S("Integer")},
                          {S("Style"), S("TFontStyles")}};
    TDesignClass strings(S("TStrings"));
    strings.propertyTypes = {{S("Strings"), S("TStrings")}};
    TDesignClass picture(S("TPicture"));
    picture.propertyTypes = {{S("Data"), S("TPictureData")}};
    RegisterClasses({form, sheet, font, strings, picture});

    for (const TEnumType& e : EnumTypes()) {
        // The factory captures its own copy of the names, so it doesn't depend on the loop
        // variable when it is called later. Each call makes a new editor owned by the caller.
        const QStringList names = e.names;
        RegisterPropertyEditor(e.type, QString(), QString(),
                               [names] { return std::make_unique<TEnumEditor>(names); });
    }
    // Covers the Color of the controls and of TFont alike, since both are declared as TColor.
    RegisterPropertyEditor(S("TColor"), QString(), QString(),
                           [] { return std::make_unique<TColorEditor>(); });
    // Serves Lines of TMemo, Items of TListBox and TComboBox, and the Strings property of TStrings
    // itself.
    RegisterPropertyEditor(S("TStrings"), QString(), QString(),
                           [] { return std::make_unique<TStringsEditor>(); });
}

} // namespace stdctrls
