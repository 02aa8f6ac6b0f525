/*
 * Checks that a settings object writes its published properties to the registry or an ini file and
 * reads them back. Tests fill one object, save it, look at the raw store with a separate reader,
 * then load into a second object and compare. Loading walks the properties in the order in which
 * StaticClass declares them, so several expectations after a failed load depend on that order.
 * Streaming, Assign and the index lookups work from the same class information, though Assign
 * copies a different choice of kinds than the stores keep. The bit conversions tested at the end
 * share no state with the settings.
 */
#include "corelib/QzAppSettings.h"
#include "corelib/Filer.h"
#include "corelib/IniFiles.h"
#include "corelib/QzBits.h"
#include "corelib/StringLists.h"
#include "support/IsolatedSettings.h"

#include <registry/TRegistry.h>
#include <variant/SysUtils.h>

#include <QBuffer>
#include <QFile>
#include <functional>
#include <random>

namespace {

// The order must match the name list in ToneInfo. The last ordinal is 2, so the 7 and -1 that the
// tests store fall outside the range.
enum class TTone { tnLow, tnMid, tnHigh };

const TTypeInfo& ToneInfo() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the class information that uses it.
    static const TTypeInfo t = EnumTypeInfo("TTone", {"tnLow", "tnMid", "tnHigh"});
    return t;
}
// The accessors carry the set as an int bit mask: the 0b101 from Fill has bits 0 and 2 set.
const TTypeInfo& PanesInfo() {
    static const TTypeInfo t = SetTypeInfo("TPanes", {"paLeft", "paRight", "paBottom"});
    return t;
}

using TNotify = std::function<void(TObject*)>;

// The option object of a plug-in: published properties of every kind the settings know.
class TViewerSettings : public TCustomQzAppSettings {
    VORNA_PERSISTENT(TViewerSettings)
    using TCustomQzAppSettings::TCustomQzAppSettings;

    int Count() const { return m_count; }
    void SetCount(int v) { m_count = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    TTone Tone() const { return m_tone; }
    void SetTone(TTone v) { m_tone = v; }
    QChar Mark() const { return m_mark; }
    void SetMark(QChar v) { m_mark = v; }
    double Zoom() const { return m_zoom; }
    void SetZoom(double v) { m_zoom = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v) { m_caption = v; }
    qint64 Offset() const { return m_offset; }
    void SetOffset(qint64 v) { m_offset = v; }
    int Panes() const { return m_panes; }
    void SetPanes(int v) { m_panes = v; }
    // There is no setter: the list belongs to this object and callers change it in place through
    // the pointer. The const_cast lets a const getter hand it out.
    TStringList* Recent() const { return const_cast<TStringList*>(&m_recent); }
    Variant Extra() const { return m_extra; }
    void SetExtra(const Variant& v) { m_extra = v; }

    // Public because StaticClass registers the field by its address, without accessors.
    TNotify OnChange;

private:
    // Each default differs from the value Fill sets, so a property that a load misses shows up in
    // ExpectFilled; zoom, for example, starts at 1 against 0.1.
    int m_count = 0;
    bool m_visible = false;
    TTone m_tone = TTone::tnLow;
    QChar m_mark = u'a';
    double m_zoom = 1;
    QString m_caption;
    qint64 m_offset = 0;
    int m_panes = 0;
    TStringList m_recent;
    Variant m_extra;
};

// The order of the calls matters. Count comes before Zoom, and Caption and Offset after it, which
// decides what a load has already changed when a bad value stops it. The eleven entries also take
// the indexes 7 to 17 checked in the property walk, so adding or moving one changes those numbers.
const TClassInfo& TViewerSettings::StaticClass() {
    using T = TViewerSettings;
    static const TClassInfo info =
        TClassBuilder<T>("TViewerSettings", &TCustomQzAppSettings::StaticClass())
            .Creatable()
            .Property("Count", TypeInfoOf<int>(), &T::Count, &T::SetCount)
            .Property("Visible", TypeInfoOf<bool>(), &T::Visible, &T::SetVisible)
            .Property("Tone", ToneInfo(), &T::Tone, &T::SetTone)
            .Property("Mark", TypeInfoOf<QChar>(), &T::Mark, &T::SetMark)
            .Property("Zoom", TypeInfoOf<double>(), &T::Zoom, &T::SetZoom)
            .Property("Caption", TypeInfoOf<QString>(), &T::Caption, &T::SetCaption)
            .Property("Offset", TypeInfoOf<qint64>(), &T::Offset, &T::SetOffset)
            .Property("Panes", PanesInfo(), &T::Panes, &T::SetPanes)
            .ReadOnly("Recent", ObjectTypeInfo(&TStringList::StaticClass()), &T::Recent)
            .Property("Extra", TypeInfoOf<Variant>(), &T::Extra, &T::SetExtra)
            .Event("OnChange", &T::OnChange)
            .Build();
    return info;
}

// The values are picked to expose lossy storage: a negative number, a fraction with no exact
// binary form, letters outside Latin-1 and an integer that needs more than 32 bits.
void Fill(TViewerSettings& s) {
    s.SetCount(-12);
    s.SetVisible(true);
    s.SetTone(TTone::tnHigh);
    s.SetMark(u'Ж');
    s.SetZoom(0.1);
    s.SetCaption("Окно просмотра");
    s.SetOffset(1LL << 40);
    s.SetPanes(0b101);
    s.Recent()->SetStrings({"/tmp/a.frp", "отчёт.xls"});
    s.SetExtra(Variant(5));
}

// Panes and Extra are left out because the stores do not keep them. Zoom is compared exactly, so
// its text form must lead back to the same double.
void ExpectFilled(const TViewerSettings& s) {
    EXPECT_EQ(s.Count(), -12);
    EXPECT_TRUE(s.Visible());
    EXPECT_EQ(s.Tone(), TTone::tnHigh);
    EXPECT_EQ(s.Mark(), u'Ж');
    EXPECT_EQ(s.Zoom(), 0.1);
    EXPECT_EQ(s.Caption(), "Окно просмотра");
    EXPECT_EQ(s.Offset(), 1LL << 40);
    EXPECT_EQ(s.Recent()->ToStringList(), QStringList({"/tmp/a.frp", "отчёт.xls"}));
}

class QzAppSettings : public IsolatedSettings {};

} // namespace

TEST_F(QzAppSettings, RegistryKeepsEveryStoredKind) {
    TViewerSettings saved;
    Fill(saved);
    saved.SetRegistryKey("Software\\VORNA\\Viewer");
    saved.SetStorageType(TQzSettingsStorageType::sstRegistry);
    saved.Save();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\VORNA\\Viewer"));
    EXPECT_EQ(reg.GetDataType("Count"), rdInteger);
    // A character is stored as its code: 'Ж' is U+0416.
    EXPECT_EQ(reg.ReadInteger("Mark"), 0x0416);
    EXPECT_EQ(reg.ReadString("Zoom"), "0.1"); // C locale, whatever the process's separator
    // A 64-bit integer goes out as decimal text; 2 to the power 40 would not fit a 32-bit registry
    // integer.
    EXPECT_EQ(reg.ReadString("Offset"), "1099511627776");
    EXPECT_EQ(reg.GetDataType("Recent"), rdBinary);
    // Panes, Extra and OnChange are missing because of their kind, while Tag is held back by the
    // ignore list, which StorageChoiceAndIgnoreList replaces.
    for (const char* skipped : {"Panes", "Extra", "OnChange", "RegistryKey", "StorageType", "Name", "Tag"})
        EXPECT_FALSE(reg.ValueExists(skipped)) << skipped;

    TViewerSettings loaded;
    // Differs from both the default 0 and the saved 0b101, so finding it unchanged proves that the
    // load did not touch it.
    loaded.SetPanes(0b010);
    loaded.SetRegistryKey("Software\\VORNA\\Viewer");
    loaded.SetStorageType(TQzSettingsStorageType::sstRegistry);
    loaded.Load();
    ExpectFilled(loaded);
    EXPECT_EQ(loaded.Panes(), 0b010); // sets are not stored

    // A float written with a comma reads as well; a text that is no number stops the load there.
    reg.OpenKey("\\Software\\VORNA\\Viewer", false);
    reg.WriteString("Zoom", "2,5");
    reg.WriteInteger("Tone", 7); // names no tone: the property keeps its value
    loaded.LoadFromRegistry();
    EXPECT_EQ(loaded.Zoom(), 2.5);
    EXPECT_EQ(loaded.Tone(), TTone::tnHigh);
    reg.WriteString("Zoom", "много");
    reg.WriteString("Caption", "другое");
    // Cleared so that the -12 seen after the exception must come from this load. Nothing is rolled
    // back: a caller that catches the error holds a mix of loaded and old values.
    loaded.SetCount(0);
    EXPECT_THROW(loaded.LoadFromRegistry(), EConvertError);
    EXPECT_EQ(loaded.Count(), -12);                // before the bad value
    EXPECT_EQ(loaded.Caption(), "Окно просмотра"); // after it: untouched

    TViewerSettings keyless;
    keyless.SaveToRegistry(); // no key: nothing
    keyless.LoadFromRegistry();
}

TEST_F(QzAppSettings, IniFileKeepsEveryStoredKind) {
    const QString file = Path("viewer.ini");
    // With a point as the process separator, the "0.1" found in the file would prove nothing.
    ASSERT_EQ(FormatSettings().DecimalSeparator, u','); // the process's own separator is not used
    TViewerSettings saved(file);
    Fill(saved);
    saved.SetIniSection("Viewer");
    // No storage type is set here: an object constructed with a file name uses the ini file.
    saved.Save();

    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Viewer", "Zoom", ""), "0.1");
    EXPECT_EQ(ini.ReadString("Viewer", "Offset", ""), "1099511627776");
    // The list becomes upper-case hex of its UTF-8 text, with CR LF after each item, which keeps
    // several lines in one ini value. "/tm" gives 2F746D and each line end 0D0A.
    EXPECT_EQ(ini.ReadString("Viewer", "Recent", ""),
              QString::fromLatin1(QString("/tmp/a.frp\r\nотчёт.xls\r\n").toUtf8().toHex().toUpper()));
    EXPECT_FALSE(ini.ValueExists("Viewer", "Panes"));

    TViewerSettings loaded(file);
    loaded.SetIniSection("Viewer");
    loaded.Load();
    ExpectFilled(loaded);

    // An empty string removes the key; loading then keeps the current value.
    saved.SetCaption("");
    saved.Save();
    EXPECT_FALSE(TMemIniFile(file).ValueExists("Viewer", "Caption"));
    loaded.SetCaption("остаётся");
    loaded.Load();
    EXPECT_EQ(loaded.Caption(), "остаётся");

    TMemIniFile edit(file);
    edit.WriteString("Viewer", "Zoom", "3,25");
    edit.WriteInteger("Viewer", "Tone", -1);
    edit.WriteString("Viewer", "Offset", "12x");
    // The edits stay in memory until this call writes them; without it the load below would read
    // the old file.
    edit.UpdateFile();
    // The text "12x" for Offset raises. Zoom and Tone come earlier, so 3,25 is already taken, and
    // the out-of-range -1 was passed over without stopping the load.
    EXPECT_THROW(loaded.Load(), EConvertError);
    EXPECT_EQ(loaded.Zoom(), 3.25);
    EXPECT_EQ(loaded.Tone(), TTone::tnHigh);
}

TEST_F(QzAppSettings, StorageChoiceAndIgnoreList) {
    const QString file = Path("opts.ini");
    TViewerSettings s(file);
    s.SetIniSection("Opts");
    EXPECT_EQ(s.StorageType(), TQzSettingsStorageType::sstIniFile);
    s.SetFileName(Path("opts.XmL")); // at run time the name changes nothing else
    EXPECT_EQ(s.StorageType(), TQzSettingsStorageType::sstIniFile);
    // While designing, setting the file name also picks the storage type from the extension, in
    // any letter case. It happens even though the name set next equals the current one.
    s.SetDesigning(true);
    s.SetFileName(Path("opts.XmL"));
    EXPECT_EQ(s.StorageType(), TQzSettingsStorageType::sstXMLFile);
    s.SetCount(4);
    // With XML storage chosen, Save and Load leave no file behind, neither under the XML name nor
    // under the earlier ini name.
    s.Save();
    s.Load();
    EXPECT_FALSE(QFile::exists(Path("opts.XmL")));
    EXPECT_FALSE(QFile::exists(file));
    s.SetFileName(file);
    EXPECT_EQ(s.StorageType(), TQzSettingsStorageType::sstIniFile);

    // Names match without regard to case, as "count" stops Count. The new list replaces the
    // previous one instead of adding to it, which is why Tag now gets written.
    s.SetIgnoreProperty({"count", "Recent"});
    s.Save();
    TMemIniFile ini(file);
    EXPECT_FALSE(ini.ValueExists("Opts", "Count"));
    EXPECT_TRUE(ini.ValueExists("Opts", "Tag")); // no longer ignored
    s.SaveToIniFile("");                         // no file: nothing
}

TEST_F(QzAppSettings, AutoLoadGoesThroughTheRegistry) {
    {
        TViewerSettings s;
        s.SetRegistryKey("Software\\VORNA\\Auto");
        s.SetAutoLoad(true);
        s.SetCount(33);
        // Streamed in with AutoLoad: loads after reading; freed: saves.
        RegisterClass(TViewerSettings::StaticClass());
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        WriteComponentToStream(stream, s);
        TRegistry reg;
        reg.OpenKey("Software\\VORNA\\Auto", true);
        // The stream holds 33, so reading 77 shows that the registry was loaded after the streamed
        // properties were set.
        reg.WriteInteger("Count", 77);
        // The buffer must be closed before it can be opened in another mode; reopening also puts
        // the position back at the start.
        stream.close();
        stream.open(QIODevice::ReadOnly);
        TComponentPtr<TComponent> read = ReadComponentFromStream(stream);
        auto* loaded = static_cast<TViewerSettings*>(read.get());
        EXPECT_EQ(loaded->Count(), 77);
        loaded->SetCount(78);
    }
    TRegistry reg;
    reg.OpenKeyReadOnly("Software\\VORNA\\Auto");
    // The streamed object goes first at the end of the block, being declared last. Getting 78
    // therefore also requires that s, with its 33, saves nothing when it leaves scope.
    EXPECT_EQ(reg.ReadInteger("Count"), 78);

    // An owner saves what it owns before freeing it.
    auto* owner = new TComponent;
    auto* owned = new TViewerSettings(owner);
    owned->SetRegistryKey("Software\\VORNA\\Owned");
    owned->SetAutoLoad(true);
    owned->SetCaption("от владельца");
    // This frees owned as well, so the pointer must not be used afterwards.
    TComponent::Free(owner);
    TRegistry check;
    check.OpenKeyReadOnly("Software\\VORNA\\Owned");
    EXPECT_EQ(check.ReadString("Caption"), "от владельца");
}

TEST_F(QzAppSettings, CloneClassAndPropertyWalk) {
    TViewerSettings source;
    Fill(source);
    source.SetName("Source");
    int calls = 0;
    source.OnChange = [&](TObject*) { ++calls; };
    TViewerSettings dest;
    dest.Assign(source); // CloneClass
    EXPECT_EQ(dest.Count(), -12);
    EXPECT_TRUE(dest.Visible());
    EXPECT_EQ(dest.Tone(), TTone::tnHigh);
    EXPECT_EQ(dest.Mark(), u'Ж');
    EXPECT_EQ(dest.Zoom(), 0.1);
    EXPECT_EQ(dest.Caption(), "Окно просмотра");
    EXPECT_EQ(dest.Recent()->ToStringList(), source.Recent()->ToStringList());
    EXPECT_EQ(dest.Panes(), 0b101);      // sets are copied
    EXPECT_EQ(dest.Offset(), 0);         // 64-bit integers are not
    EXPECT_TRUE(dest.Extra().IsEmpty()); // nor variants
    EXPECT_TRUE(dest.Name().isEmpty());  // nor the name
    ASSERT_TRUE(dest.OnChange);          // events are
    // Called through the copy, yet it raises the counter captured by the handler of the source.
    dest.OnChange(nullptr);
    EXPECT_EQ(calls, 1);

    // Inherited properties come first, at indexes 0 to 6. The eleven of TViewerSettings follow,
    // giving 18 in all, so index 18 is the first one past the end.
    EXPECT_EQ(GetPropCount(TCustomQzAppSettings()), 7);
    EXPECT_EQ(GetPropCount(source), 18);
    EXPECT_EQ(GetPropName(source, 0), "Name");
    EXPECT_EQ(GetPropName(source, 2), "AutoLoad");
    EXPECT_EQ(GetPropName(source, 7), "Count");
    EXPECT_EQ(GetPropName(source, 17), "OnChange");
    EXPECT_THROW(GetPropName(source, 18), EListError);

    TComponent other;
    EXPECT_THROW(dest.Assign(other), EConvertError);
}

TEST(QzBits, EveryWidthRoundTrips) {
    // The fixed seed repeats the same numbers on each run. The narrower conversions use the low
    // bits of the same 64-bit number.
    std::mt19937_64 random(7);
    for (int i = 0; i < 1000; ++i) {
        const quint64 x = random();
        EXPECT_EQ(BitsToInt64(ValToInt64Bits(qint64(x))), qint64(x));
        EXPECT_EQ(BitsToInteger(ValToLongBits(qint32(x))), qint32(x));
        EXPECT_EQ(BitsToWord(ValToWordBits(quint16(x))), quint16(x));
        EXPECT_EQ(BitsToByte(ValToByteBits(quint8(x))), quint8(x));
    }
    for (qint64 x :
         {qint64(0), qint64(-1), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(BitsToInt64(ValToInt64Bits(x)), x);
    // 0x80000005 has bits 31, 2 and 0 set, which shows that Bit0 is the lowest bit and Bit31 the
    // sign.
    const TLongBits bits = ValToLongBits(qint32(0x80000005));
    EXPECT_TRUE(bits[Bit0] && bits[Bit2] && bits[Bit31]);
    EXPECT_FALSE(bits[Bit1]);
    EXPECT_EQ(bits.count(), 3u);
    TByteBits b;
    b.set(Bit7);
    EXPECT_EQ(BitsToByte(b), 0x80);
}
