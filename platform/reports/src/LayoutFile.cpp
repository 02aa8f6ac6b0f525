/*
 * Writes a whole report design as one binary block and builds it again from such a block. Both
 * directions go from the file header down through variables and pages to bands and objects, and
 * every Write function has a Read function that must take the same fields in the same order.
 * Reading distrusts the bytes: counts, type numbers, flags and leftovers are checked, and what
 * does not fit raises ELayoutError. The objects on a band or page save and load their own
 * properties; here they are only framed with a class name and a size.
 */
#include "LayoutFile.h"

#include "reports/ReportLayout.h"

#include <cstring>

namespace reports {

namespace {

// These numbers are stored in the file as the byte before a value. Add a new kind at the end;
// reordering would make existing files read as other types.
enum ValueKind : std::uint8_t {
    vkEmpty,
    vkNull,
    vkBoolean,
    vkInteger,
    vkDouble,
    vkCurrency,
    vkDate,
    vkText,
    vkInt64
};
// Bits of one byte, so a further flag needs the next power of two and a place in the mask ReadBand
// accepts.
enum BandFlag : std::uint8_t { bfStretched = 1, bfNewPage = 2 };
constexpr int kMaxCopies = 999;
// The least bytes an item of each list takes, so that a count is checked before anything is made.
constexpr std::uint32_t kMinVariableBytes = 4 + 1;
// The length of the class name and the size of the payload; an empty string still takes its 4
// bytes of length.
constexpr std::uint32_t kMinObjectBytes = 4 + 4;
// Type, name, height, flags, dataset, condition and the count of objects: 26 bytes. A field added
// to WriteBand has to be counted here too.
constexpr std::uint32_t kMinBandBytes = 1 + 4 + 8 + 1 + 4 + 4 + 4;
// Type, name, six doubles (width, height, four margins), the count of bands and the count of
// controls: 61 bytes.
constexpr std::uint32_t kMinPageBytes = 1 + 4 + 8 * 6 + 4 + 4;

// Writes a kind byte and then the data. Empty, Null and strings are settled first, the types with
// a form of their own in the switch, and the remaining whole numbers last.
void WriteValue(TfrLayoutWriter& w, const Variant& value) {
    if (value.IsEmpty()) return w.WriteU8(vkEmpty);
    if (value.IsNull()) return w.WriteU8(vkNull);
    if (value.IsString()) {
        w.WriteU8(vkText);
        return w.WriteString(value.ToString());
    }
    switch (value.VarType()) {
    case varBoolean:
        w.WriteU8(vkBoolean);
        return w.WriteBool(value.ToBool());
    case varCurrency:
        w.WriteU8(vkCurrency);
        return w.WriteInt64(value.ToCurrencyScaled());
    case varDate:
        w.WriteU8(vkDate);
        return w.WriteDouble(value.ToDate());
    case varSingle:
    case varDouble:
        w.WriteU8(vkDouble);
        return w.WriteDouble(value.ToDouble());
    default:
        break;
    }
    if (value.IsOrdinal()) {
        const qint64 number = value.ToInt64();
        // A varInt64 keeps its type even when small: 5 comes back as a 64-bit number. Other whole
        // numbers use 32 bits unless they do not fit, as 3000000000 does not.
        if (value.VarType() == varInt64 || number < INT32_MIN || number > INT32_MAX) {
            w.WriteU8(vkInt64);
            return w.WriteInt64(number);
        }
        w.WriteU8(vkInteger);
        // The casts keep the bit pattern, so -1 is stored as 0xFFFFFFFF, and the opposite casts in
        // ReadValue give -1 again.
        return w.WriteU32(std::uint32_t(std::int32_t(number)));
    }
    throw ELayoutError(QStringLiteral("Значение типа %1 не записывается в макет отчета")
                           .arg(VarTypeAsText(value.VarType())));
}

Variant ReadValue(TfrLayoutReader& r) {
    const std::uint8_t kind = r.ReadU8();
    switch (kind) {
    case vkEmpty:
        return Variant();
    case vkNull:
        return Variant::Null();
    case vkBoolean:
        return Variant(r.ReadBool());
    case vkInteger:
        return Variant(int(std::int32_t(r.ReadU32())));
    case vkInt64:
        return Variant(static_cast<long long>(r.ReadInt64()));
    case vkDouble:
        return Variant(r.ReadDouble());
    case vkCurrency:
        return Variant::FromCurrencyScaled(r.ReadInt64());
    case vkDate:
        return Variant::FromDate(r.ReadDouble());
    case vkText:
        return Variant(r.ReadString());
    default:
        // Fail throws and does not return, which is why the function can end without a value here.
        TfrLayoutReader::Fail(QStringLiteral("неизвестный вид значения %1").arg(kind));
    }
}

// Each object is its class name, a 32-bit size and its own data. The size is known only after
// saving, so a zero holds its place and is patched afterwards.
void WriteObjects(TfrLayoutWriter& w, const std::vector<std::unique_ptr<TfrView>>& objects) {
    w.WriteU32(std::uint32_t(objects.size()));
    for (const auto& object : objects) {
        w.WriteString(object->ClassName());
        const qsizetype sizeAt = w.Size();
        w.WriteU32(0);
        object->SaveToStream(w);
        // Less the 4 bytes of the size field itself: with the field at 100 and the end at 150 the
        // payload is 46 bytes.
        const qsizetype size = w.Size() - sizeAt - 4;
        if (quint64(size) > kMaxLayoutBytes + kMaxLayoutString)
            throw ELayoutError(QStringLiteral("Объект %1 слишком велик для макета").arg(object->Name));
        w.PatchU32(sizeAt, std::uint32_t(size));
    }
}

std::vector<std::unique_ptr<TfrView>> ReadObjects(TfrLayoutReader& r) {
    const std::uint32_t count = r.ReadCount(kMinObjectBytes);
    std::vector<std::unique_ptr<TfrView>> objects;
    objects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString className = r.ReadString();
        const std::uint32_t size = r.ReadU32();
        // The object reads from a reader of its own that covers just its bytes, so it cannot run
        // on into the next object.
        TfrLayoutReader payload(r.ReadSpan(size), r.DataOwner());
        std::unique_ptr<TfrView> object = frCreateObject(className);
        if (!object) TfrLayoutReader::Fail(QStringLiteral("неизвестный класс объекта %1").arg(className));
        // Done before loading, so the control already has its data owner when it reads its
        // properties.
        if (auto* control = dynamic_cast<TfrNonVisualControl*>(object.get()))
            control->SetDataOwner(r.DataOwner());
        object->LoadFromStream(payload);
        // An object that leaves bytes unread is refused, as its data then does not match what its
        // class expects.
        payload.ExpectEnd(className);
        objects.push_back(std::move(object));
    }
    return objects;
}

void WriteBand(TfrLayoutWriter& w, const TfrBand& band) {
    w.WriteU8(std::uint8_t(band.Type));
    w.WriteString(band.Name);
    w.WriteDouble(band.Height);
    w.WriteU8(std::uint8_t((band.Stretched ? bfStretched : 0) | (band.NewPage ? bfNewPage : 0)));
    w.WriteString(band.DataSet);
    w.WriteString(band.Condition);
    WriteObjects(w, band.Objects());
}

std::unique_ptr<TfrBand> ReadBand(TfrLayoutReader& r) {
    const std::uint8_t type = r.ReadU8();
    // btGroupFooter is taken as the last band type. The number is checked before the cast, so no
    // value outside the enumeration gets into a band; a type added after it must move this limit.
    if (type > std::uint8_t(TfrBandType::btGroupFooter))
        TfrLayoutReader::Fail(QStringLiteral("неизвестный вид полосы %1").arg(type));
    auto band = std::make_unique<TfrBand>(TfrBandType(type));
    band->Name = r.ReadString();
    band->Height = r.ReadMm(true);
    const std::uint8_t flags = r.ReadBits(bfStretched | bfNewPage, "полосы");
    band->Stretched = flags & bfStretched;
    band->NewPage = flags & bfNewPage;
    band->DataSet = r.ReadString();
    band->Condition = r.ReadString();
    for (auto& object : ReadObjects(r)) {
        // Bands hold only visual objects; dialog controls belong to the page and are read in
        // ReadPage.
        if (!object->IsVisual())
            TfrLayoutReader::Fail(QStringLiteral("элемент диалога %1 на полосе").arg(object->Name));
        band->Add(std::move(object));
    }
    return band;
}

void WritePage(TfrLayoutWriter& w, const TfrPage& page) {
    w.WriteU8(std::uint8_t(page.Type));
    w.WriteString(page.Name);
    w.WriteDouble(page.Width);
    w.WriteDouble(page.Height);
    w.WriteDouble(page.Margins.left());
    w.WriteDouble(page.Margins.top());
    w.WriteDouble(page.Margins.right());
    w.WriteDouble(page.Margins.bottom());
    w.WriteU32(std::uint32_t(page.BandCount()));
    for (int i = 0; i < page.BandCount(); ++i)
        WriteBand(w, page.Band(i));
    WriteObjects(w, page.Controls());
}

std::unique_ptr<TfrPage> ReadPage(TfrLayoutReader& r) {
    const std::uint8_t type = r.ReadU8();
    if (type > std::uint8_t(TfrPageType::ptDialog))
        TfrLayoutReader::Fail(QStringLiteral("неизвестный вид страницы %1").arg(type));
    auto page = std::make_unique<TfrPage>(TfrPageType(type));
    page->Name = r.ReadString();
    page->Width = r.ReadMm(true);
    page->Height = r.ReadMm(true);
    // Read in separate statements because the order in which constructor arguments are evaluated
    // is not fixed; calls placed inside QMarginsF(...) could swap the margins.
    const double left = r.ReadMm(true);
    const double top = r.ReadMm(true);
    const double right = r.ReadMm(true);
    const double bottom = r.ReadMm(true);
    page->Margins = QMarginsF(left, top, right, bottom);
    const std::uint32_t bands = r.ReadCount(kMinBandBytes);
    if (bands > 0 && page->Type == TfrPageType::ptDialog)
        TfrLayoutReader::Fail(QStringLiteral("полосы на странице диалога"));
    // Inserting at the current count appends, which keeps the bands in the order of the file. The
    // band's contents are moved into the page and the emptied shell is dropped.
    for (std::uint32_t i = 0; i < bands; ++i)
        page->InsertBand(page->BandCount(), std::move(*ReadBand(r)));
    auto controls = ReadObjects(r);
    // The counterpart of the check on bands: a report page has no controls and a dialog page no
    // bands, though both counts are in the file for either type.
    if (!controls.empty() && page->Type == TfrPageType::ptReport)
        TfrLayoutReader::Fail(QStringLiteral("элементы диалога на странице отчета"));
    for (auto& control : controls)
        page->AddControl(std::move(control));
    return page;
}

} // namespace

QByteArray WriteLayout(const QString& title, int copies, const TfrVariables& variables,
                       const std::vector<std::unique_ptr<TfrPage>>& pages) {
    TfrLayoutWriter w;
    w.WriteRaw(QByteArrayView(kLayoutMagic, 4));
    w.WriteU16(kLayoutVersion);
    // The flags field, for now zero; ReadLayout refuses any other value.
    w.WriteU16(0);
    w.WriteString(title);
    // Checked before the cast to 16 bits, which would otherwise turn 65537 into 1.
    if (copies < 1 || copies > kMaxCopies)
        throw ELayoutError(QStringLiteral("Число копий %1 вне пределов 1..%2").arg(copies).arg(kMaxCopies));
    w.WriteU16(std::uint16_t(copies));
    w.WriteU32(std::uint32_t(variables.Count()));
    for (int i = 0; i < variables.Count(); ++i) {
        w.WriteString(variables.Name(i));
        WriteValue(w, variables.Value(i));
    }
    w.WriteU32(std::uint32_t(pages.size()));
    for (const auto& page : pages)
        WritePage(w, *page);
    return w.Data();
}

LayoutContents ReadLayout(QByteArrayView bytes, TfrDataOwner* dataOwner) {
    TfrLayoutReader r(bytes, dataOwner);
    // Eight bytes are the mark, the version and the flags. The length is tested first, so the
    // comparison does not read past the end of a short block.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kLayoutMagic, 4) != 0)
        throw ELayoutError(QStringLiteral("Это не макет отчета"));
    (void)r.ReadSpan(4);
    const std::uint16_t version = r.ReadU16();
    // Versions from 1 up to the current one are read; a newer one is refused before any of its
    // contents are interpreted.
    if (version == 0 || version > kLayoutVersion)
        throw ELayoutError(QStringLiteral("Версия макета отчета %1 не поддерживается").arg(version));
    if (const std::uint16_t flags = r.ReadU16(); flags != 0)
        TfrLayoutReader::Fail(QStringLiteral("неизвестные признаки файла %1").arg(flags));
    LayoutContents contents;
    contents.title = r.ReadString();
    contents.copies = r.ReadU16();
    if (contents.copies < 1 || contents.copies > kMaxCopies)
        TfrLayoutReader::Fail(QStringLiteral("число копий %1").arg(contents.copies));
    const std::uint32_t variables = r.ReadCount(kMinVariableBytes);
    for (std::uint32_t i = 0; i < variables; ++i) {
        const QString name = r.ReadString();
        const Variant value = ReadValue(r);
        // Variables are found by name, so a repeated one is an error and does not replace the
        // first. Appending at the end keeps the file's order.
        if (contents.variables.Contains(name))
            TfrLayoutReader::Fail(QStringLiteral("переменная %1 повторяется").arg(name));
        contents.variables.Insert(contents.variables.Count(), name, value);
    }
    const std::uint32_t pages = r.ReadCount(kMinPageBytes);
    contents.pages.reserve(pages);
    for (std::uint32_t i = 0; i < pages; ++i)
        contents.pages.push_back(ReadPage(r));
    // Bytes after the last page mean a damaged file and fail the whole read.
    r.ExpectEnd(QStringLiteral("макет"));
    return contents;
}

} // namespace reports
