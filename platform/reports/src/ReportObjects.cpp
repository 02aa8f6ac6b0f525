#include "reports/ReportObjects.h"

#include "reports/ReportErrors.h"
#include "reports/ReportLayout.h"

#include <mutex>
#include <vector>

namespace {

enum FontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
enum MemoFlag : std::uint8_t { mfWordWrap = 1, mfStretched = 2 };
enum PictureFlag : std::uint8_t { pfKeepAspect = 1, pfStretch = 2 };
constexpr double kMaxFontSize = 500.0;
constexpr double kMaxFrameWidth = 20.0;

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
    frame.Lines = r.ReadBits(frAll, "рамки");
    frame.Width = r.ReadMm(true);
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

const QStringList& BuiltInClasses() {
    static const QStringList names = {QStringLiteral("TfrMemoView"), QStringLiteral("TfrLineView"),
                                      QStringLiteral("TfrPictureView")};
    return names;
}

std::mutex& DesignerLock() {
    static std::mutex lock;
    return lock;
}
std::function<void()>& DesignerHandler() {
    static std::function<void()> handler;
    return handler;
}

const char* const kViewProperties[] = {"Name", "Tag", "Left", "Top", "Width", "Height"};

} // namespace

TfrView::~TfrView() = default;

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

void TfrView::SetPropValue(const QString& name, const Variant& value) {
    const QString key = name.toUpper();
    if (key == QLatin1String("NAME"))
        Name = value.ToString();
    else if (key == QLatin1String("TAG"))
        Tag = value.ToString();
    else if (key == QLatin1String("LEFT"))
        Bounds.moveLeft(value.ToDouble());
    else if (key == QLatin1String("TOP"))
        Bounds.moveTop(value.ToDouble());
    else if (key == QLatin1String("WIDTH"))
        Bounds.setWidth(value.ToDouble());
    else if (key == QLatin1String("HEIGHT"))
        Bounds.setHeight(value.ToDouble());
}

void TfrNonVisualControl::LoadFromStream(TfrLayoutReader& reader) {
    m_variables.clear();
    TfrView::LoadFromStream(reader);
}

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
    if ((align >> 2) > std::uint8_t(TfrVAlign::vaBottom))
        TfrLayoutReader::Fail(QStringLiteral("вертикальное выравнивание %1").arg(align >> 2));
    HAlign = TfrHAlign(align & 3);
    VAlign = TfrVAlign(align >> 2);
    const std::uint8_t flags = r.ReadBits(mfWordWrap | mfStretched, "текста");
    WordWrap = flags & mfWordWrap;
    Stretched = flags & mfStretched;
    DisplayFormat = r.ReadString();
}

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
    w.WriteBytes(Picture);
    w.WriteString(Source);
    w.WriteU8(std::uint8_t((KeepAspect ? pfKeepAspect : 0) | (Stretch ? pfStretch : 0)));
    WriteFrame(w, Frame);
}

void TfrPictureView::LoadFromStream(TfrLayoutReader& r) {
    TfrView::LoadFromStream(r);
    Picture = r.ReadBytes();
    Source = r.ReadString();
    const std::uint8_t flags = r.ReadBits(pfKeepAspect | pfStretch, "рисунка");
    KeepAspect = flags & pfKeepAspect;
    Stretch = flags & pfStretch;
    Frame = ReadFrame(r);
}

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

void frRegisterObject(const QString& className, const TfrObjectFactory& factory) {
    frRegisterControl(className, factory, QImage(), QString());
}

TfrControlInfo frControlInfo(const QString& className) {
    const std::lock_guard<std::mutex> guard(ClassesLock());
    for (const ObjectClass& entry : Classes())
        if (entry.name.compare(className, Qt::CaseInsensitive) == 0) return entry.control;
    return {};
}

void frSetDesignerModified(std::function<void()> handler) {
    const std::lock_guard<std::mutex> guard(DesignerLock());
    DesignerHandler() = std::move(handler);
}

void frDesignerModified() {
    std::function<void()> handler;
    {
        const std::lock_guard<std::mutex> guard(DesignerLock());
        handler = DesignerHandler();
    }
    if (handler) handler();
}

void frUnRegisterObject(const QString& className) {
    const std::lock_guard<std::mutex> guard(ClassesLock());
    std::erase_if(Classes(),
                  [&](const ObjectClass& e) { return e.name.compare(className, Qt::CaseInsensitive) == 0; });
}

std::unique_ptr<TfrView> frCreateObject(const QString& className) {
    if (className == QLatin1String("TfrMemoView")) return std::make_unique<TfrMemoView>();
    if (className == QLatin1String("TfrLineView")) return std::make_unique<TfrLineView>();
    if (className == QLatin1String("TfrPictureView")) return std::make_unique<TfrPictureView>();
    TfrObjectFactory factory;
    {
        const std::lock_guard<std::mutex> guard(ClassesLock());
        for (const ObjectClass& entry : Classes())
            if (entry.name.compare(className, Qt::CaseInsensitive) == 0) factory = entry.factory;
    }
    return factory ? factory() : nullptr;
}

QStringList frRegisteredObjectClasses() {
    QStringList names = BuiltInClasses();
    const std::lock_guard<std::mutex> guard(ClassesLock());
    for (const ObjectClass& entry : Classes())
        names << entry.name;
    return names;
}
