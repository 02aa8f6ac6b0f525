#include "PartRefs.h"

#include <script/ScriptValues.h>

#include <mutex>
#include <unordered_map>

namespace {

struct TKeptRefs {
    std::mutex lock;
    std::unordered_map<const void*, std::unique_ptr<TPartRef>> refs;
    std::size_t pruneAt = 64;
};

TKeptRefs& Kept() {
    static TKeptRefs kept;
    return kept;
}

} // namespace

TPartRef::TPartRef(QString className, const TObject& anchor, void* part, std::function<void()> destroy,
                   const TObject* holder, void* context)
    : m_class(std::move(className)), m_anchor(anchor.Guard()), m_holder(holder ? holder->Guard() : nullptr),
      m_part(part), m_context(context), m_destroy(std::move(destroy)) {}

bool TPartRef::StandsFor(const void* part, const TObject& anchor, const TObject* holder) const {
    return Alive() && m_part == part && m_anchor->object.load() == &anchor &&
           (holder ? m_holder && m_holder->object.load() == holder : !m_holder);
}

TPartRef::~TPartRef() {
    // A part made for a script refers to its anchor (a dataset's system fields to the dataset),
    // so it goes whatever became of the anchor.
    if (m_destroy) m_destroy();
}

Variant PartRefOf(void* part, const TObject& anchor, const QString& className, const TObject* holder,
                  void* context) {
    if (!part) return Variant::FromObject(nullptr);
    std::unique_ptr<TPartRef> replaced;
    std::lock_guard guard(Kept().lock);
    auto& refs = Kept().refs;
    if (refs.size() >= Kept().pruneAt) {
        std::erase_if(refs, [](const auto& item) { return item.second->Part() == nullptr; });
        Kept().pruneAt = std::max<std::size_t>(64, refs.size() * 2);
    }
    auto& ref = refs[part];
    if (ref && ref->StandsFor(part, anchor, holder) && ref->ClassName() == className)
        return Variant::FromObject(ref.get());
    // A part at the address of one whose anchor is gone: a new reference (scripts holding the old
    // one see it destroyed).
    replaced = std::move(ref);
    ref = std::make_unique<TPartRef>(className, anchor, part, nullptr, holder, context);
    return Variant::FromObject(ref.get());
}

void ReleasePartRefs() {
    std::unordered_map<const void*, std::unique_ptr<TPartRef>> refs;
    std::lock_guard guard(Kept().lock);
    refs.swap(Kept().refs);
}

void* PartOf(const Variant& value, const QString& className) {
    auto& ref = ScriptObjectArg<TPartRef>(value, className);
    if (ref.ClassName() != className)
        throw EConvertError(QStringLiteral("Неверное приведение типа к %1").arg(className));
    void* part = ref.Part();
    if (!part) throw EConvertError(QString::fromUtf8("Объект уже уничтожен"));
    return part;
}
