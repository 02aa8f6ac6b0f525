// Reads any bytes as a component stream and as tree streams (plain, profiles, server modules):
// a malformed input is an Exception and nothing else; what reads, writes, and what it writes
// reads back to the same bytes.
#include "corelib/Collections.h"
#include "corelib/Filer.h"
#include "corelib/QzAppServerTree.h"
#include "corelib/QzParams.h"
#include "corelib/QzTreeProfiles.h"
#include "corelib/StringLists.h"

#include <QBuffer>
#include <cstdlib>
#include <functional>

namespace {

// The element class of TFuzzComponent's Items, so one component stream can also carry nested items
// with a string, a number and a list of lines.
class TFuzzItem : public TCollectionItem {
    VORNA_PERSISTENT(TFuzzItem)
    QString Text;
    int Number = 0;
    TStringList Lines;
};

const TClassInfo& TFuzzItem::StaticClass() {
    using T = TFuzzItem;
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Lines has a getter alone, which hands out the member's own address; the list object itself
    // is never replaced.
    static const TClassInfo info =
        TClassBuilder<T>("TFuzzItem", &TCollectionItem::StaticClass())
            .Creatable()
            .Property(
                "Text", TypeInfoOf<QString>(), [](const T& t) { return t.Text; },
                [](T& t, QString v) { t.Text = v; })
            .Property(
                "Number", TypeInfoOf<int>(), [](const T& t) { return t.Number; },
                [](T& t, int v) { t.Number = v; })
            .ReadOnly("Lines", ObjectTypeInfo(), [](const T& t) { return &t.Lines; })
            .Build();
    return info;
}

class TFuzzComponent : public TComponent {
    VORNA_PERSISTENT(TFuzzComponent)
    TFuzzComponent() : Items(this, TFuzzItem::StaticClass()), Params(this) {}
    Variant Value;
    double Ratio = 0;
    qint64 Big = 0;
    bool Flag = false;
    int Marks = 0;
    // A plain pointer that this class never deletes.
    TComponent* Link = nullptr;
    TOwnedCollection Items;
    TQzParams Params;
    QByteArray Blob;

    // Passes on every component this one owns and ignores the second argument.
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent*) const override {
        for (int i = 0; i < ComponentCount(); ++i)
            proc(Components(i));
    }
    // Blob has no entry in StaticClass and travels as raw bytes instead. The last argument is
    // false for an empty Blob; a fresh component starts with an empty one too, so nothing is lost
    // by leaving it out.
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            "Blob", [this](QIODevice& s) { Blob = s.readAll(); }, [this](QIODevice& s) { s.write(Blob); },
            !Blob.isEmpty());
    }
};

const TTypeInfo& MarksInfo() {
    static const TTypeInfo t = SetTypeInfo("TMarks", {"mA", "mB", "mC"});
    return t;
}

const TClassInfo& TFuzzComponent::StaticClass() {
    using T = TFuzzComponent;
    static const TClassInfo info =
        TClassBuilder<T>("TFuzzComponent", &TComponent::StaticClass())
            .Creatable()
            .Property(
                "Value", TypeInfoOf<Variant>(), [](const T& t) { return t.Value; },
                [](T& t, Variant v) { t.Value = v; })
            .Property(
                "Ratio", TypeInfoOf<double>(), [](const T& t) { return t.Ratio; },
                [](T& t, double v) { t.Ratio = v; })
            .Property(
                "Big", TypeInfoOf<qint64>(), [](const T& t) { return t.Big; },
                [](T& t, qint64 v) { t.Big = v; })
            .Property(
                "Flag", TypeInfoOf<bool>(), [](const T& t) { return t.Flag; },
                [](T& t, bool v) { t.Flag = v; })
            .Property(
                "Marks", MarksInfo(), [](const T& t) { return t.Marks; }, [](T& t, int v) { t.Marks = v; })
            .Property(
                "Link", ObjectTypeInfo(), [](const T& t) { return t.Link; },
                [](T& t, TComponent* v) { t.Link = v; })
            .ReadOnly("Items", ObjectTypeInfo(), [](const T& t) { return &t.Items; })
            .ReadOnly("Params", ObjectTypeInfo(), [](const T& t) { return &t.Params; })
            .Build();
    return info;
}

// Runs during static initialisation, before the first input arrives. TFuzzItem is not listed:
// Items receives its class directly in the constructor of TFuzzComponent.
const bool Registered = [] {
    RegisterClasses({&TFuzzComponent::StaticClass(), &TComponent::StaticClass()});
    return true;
}();

// Reads with `read`; when that succeeds, writes with `write`, reads that again and writes it
// once more: both writings must be the same bytes.
void RoundTrip(const QByteArray& input, const std::function<void(QIODevice&)>& read,
               const std::function<void(QIODevice&)>& write) {
    // QBuffer takes a pointer to a non-const array, hence the copy, which has to outlive the
    // buffer.
    QByteArray bytes = input;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    try {
        read(in);
    } catch (const Exception&) {
        // Rejected input is a normal outcome. Returning here also keeps `write` from running on an
        // object that was never read, such as the still null component.
        return;
    }
    QBuffer first;
    first.open(QIODevice::WriteOnly);
    // From here on nothing is caught: an exception while writing, or while reading back what was
    // just written, ends the run as a failure.
    write(first);
    QByteArray again = first.data();
    QBuffer in2(&again);
    in2.open(QIODevice::ReadOnly);
    // Reads into the same object as before, so loading must replace the old content. If a tree of
    // two nodes were added to instead, the second writing would hold four and differ from the
    // first.
    read(in2);
    QBuffer second;
    second.open(QIODevice::WriteOnly);
    write(second);
    // The input is not compared, since different bytes may be read as the same content; only the
    // two writings must agree.
    if (second.data() != first.data()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    TComponentPtr<TComponent> component;
    RoundTrip(
        bytes, [&](QIODevice& s) { component = ReadComponentFromStream(s); },
        [&](QIODevice& s) { WriteComponentToStream(s, *component); });

    TQzTextTree tree;
    // Set before the first load and left alone, so both reads and both writes work in the same
    // mode.
    tree.SetTypedNodes(true);
    RoundTrip(
        bytes, [&](QIODevice& s) { tree.LoadFromStream(s); }, [&](QIODevice& s) { tree.SaveToStream(s); });

    TQzAppServerModuleTree modules;
    RoundTrip(
        bytes, [&](QIODevice& s) { modules.LoadFromStream(s); },
        [&](QIODevice& s) { modules.SaveToStream(s); });

    TQzProfilesTree profiles;
    // This tree loads from a Variant and not from a device, so RoundTrip does not fit. The catch
    // is narrower as well: an Exception of another kind than EQzTreeError escapes and fails the
    // run.
    try {
        profiles.LoadFromVariant(Variant::FromBytes(bytes));
        TQzProfilesTree back;
        back.LoadFromVariant(profiles.GetDataEx());
        if (back.GetDataEx().Bytes() != profiles.GetDataEx().Bytes()) std::abort();
    } catch (const EQzTreeError&) {
    }
    // Registered is true once its initialiser has run, so the result is 0.
    return Registered ? 0 : 1;
}
