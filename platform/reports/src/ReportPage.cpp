/*
 * Bands own their objects, and pages own their bands and controls, through unique_ptr, so copying
 * either one clones the whole tree beneath it in its original order. Lookups by name ignore case,
 * return the first match or null, and hand out pointers that the band or page still owns. Deleting
 * by index destroys the element and moves later ones down by one; an index outside the list throws
 * EReportError before anything changes.
 */
#include "reports/ReportPage.h"

#include "reports/ReportErrors.h"

namespace {

std::vector<std::unique_ptr<TfrView>> CloneAll(const std::vector<std::unique_ptr<TfrView>>& objects) {
    std::vector<std::unique_ptr<TfrView>> copies;
    copies.reserve(objects.size());
    for (const auto& object : objects)
        copies.push_back(object->Clone());
    return copies;
}

TfrView* FindIn(const std::vector<std::unique_ptr<TfrView>>& objects, const QString& name) {
    for (const auto& object : objects)
        if (object->Name.compare(name, Qt::CaseInsensitive) == 0) return object.get();
    return nullptr;
}

} // namespace

TfrBand::TfrBand(const TfrBand& other)
    : Name(other.Name), Type(other.Type), Height(other.Height), DataSet(other.DataSet),
      Condition(other.Condition), Stretched(other.Stretched), NewPage(other.NewPage),
      m_objects(CloneAll(other.m_objects)) {}

TfrBand& TfrBand::operator=(const TfrBand& other) {
    if (this != &other) {
        // The clone is finished before this band is touched, so an exception while cloning leaves
        // it unchanged. The move needs a real move assignment, or this operator would call itself
        // again.
        TfrBand copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void TfrBand::Delete(int index) {
    if (index < 0 || index >= int(m_objects.size()))
        throw EReportError(QStringLiteral("Индекс объекта %1 вне списка").arg(index));
    m_objects.erase(m_objects.begin() + index);
}

TfrView* TfrBand::FindObject(const QString& name) const {
    return FindIn(m_objects, name);
}

TfrPage::TfrPage(const TfrPage& other)
    : Name(other.Name), Type(other.Type), Width(other.Width), Height(other.Height), Margins(other.Margins),
      m_controls(CloneAll(other.m_controls)) {
    m_bands.reserve(other.m_bands.size());
    for (const auto& band : other.m_bands)
        m_bands.push_back(std::make_unique<TfrBand>(*band));
}

TfrPage& TfrPage::operator=(const TfrPage& other) {
    if (this != &other) {
        TfrPage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TfrBand& TfrPage::AddBand(TfrBandType type, const QString& name, double height) {
    m_bands.push_back(std::make_unique<TfrBand>(type, name, height));
    // Each band has its own heap allocation, so this reference stays valid when the vector grows
    // later.
    return *m_bands.back();
}

TfrBand& TfrPage::InsertBand(int index, TfrBand band) {
    // An index equal to BandCount() is allowed and appends: with three bands, 0 to 3 are valid
    // here, but only 0 to 2 in DeleteBand.
    if (index < 0 || index > BandCount())
        throw EReportError(QStringLiteral("Индекс полосы %1 вне списка").arg(index));
    return **m_bands.insert(m_bands.begin() + index, std::make_unique<TfrBand>(std::move(band)));
}

void TfrPage::DeleteBand(int index) {
    if (index < 0 || index >= BandCount())
        throw EReportError(QStringLiteral("Индекс полосы %1 вне списка").arg(index));
    m_bands.erase(m_bands.begin() + index);
}

TfrBand* TfrPage::FindBand(const QString& name) const {
    for (const auto& band : m_bands)
        if (band->Name.compare(name, Qt::CaseInsensitive) == 0) return band.get();
    return nullptr;
}

void TfrPage::DeleteControl(int index) {
    if (index < 0 || index >= int(m_controls.size()))
        throw EReportError(QStringLiteral("Индекс элемента %1 вне списка").arg(index));
    m_controls.erase(m_controls.begin() + index);
}
