/*
 * Holds a report's design and converts it to layout bytes, back again, and into built sheets.
 * Saving and loading through files or streams end in SaveToBytes and LoadFromBytes, so the format
 * itself is handled in one place. A load replaces the design and drops the sheets and errors of
 * the last build; PrepareReport fills both again from the current design. The data owner must
 * reach the non-visual controls before a build, so PrepareReport attaches them first.
 */
#include "reports/BandReport.h"

#include "LayoutFile.h"
#include "ReportBuilder.h"

#include "reports/ReportLayout.h"

#include <QFile>
#include <QSaveFile>
#include <utility>

namespace {

// A layout is read whole before it is parsed; no report comes near this size.
constexpr qint64 kMaxLayoutFile = qint64(reports::kMaxLayoutBytes) * 4;
// 65536 bytes per read; the limit is tested after each read, so a stream of unknown size
// overshoots it by at most one chunk.
constexpr qint64 kReadChunk = 1 << 16;

} // namespace

TfrReport::TfrReport() {
    AddPage();
}

TfrReport::~TfrReport() = default;

// Pages are held through pointers, so the returned reference survives later additions; it ends
// when the page is deleted, cleared or replaced by a load.
TfrPage& TfrReport::AddPage(TfrPageType type, const QString& name) {
    m_pages.push_back(std::make_unique<TfrPage>(type, name));
    return *m_pages.back();
}

void TfrReport::DeletePage(int index) {
    if (index < 0 || index >= PageCount())
        throw EReportError(QStringLiteral("Индекс страницы %1 вне списка").arg(index));
    m_pages.erase(m_pages.begin() + index);
}

// The first match wins: pages in order, and within a page the bands before the controls.
TfrView* TfrReport::FindObject(const QString& name) const {
    for (const auto& page : m_pages) {
        for (int b = 0; b < page->BandCount(); ++b)
            if (TfrView* found = page->Band(b).FindObject(name)) return found;
        for (const auto& control : page->Controls())
            if (control->Name.compare(name, Qt::CaseInsensitive) == 0) return control.get();
    }
    return nullptr;
}

void TfrReport::Clear() {
    m_pages.clear();
    m_variables.Clear();
    Title.clear();
    DefaultCopies = 1;
    m_prepared.Clear();
    m_errors.clear();
}

QByteArray TfrReport::SaveToBytes() const {
    return reports::WriteLayout(Title, DefaultCopies, m_variables, m_pages);
}

// The bytes are parsed into `contents` before a member changes, so a layout that makes ReadLayout
// throw leaves the present design, sheets and errors in place.
void TfrReport::LoadFromBytes(QByteArrayView bytes) {
    reports::LayoutContents contents = reports::ReadLayout(bytes, m_dataOwner);
    Title = contents.title;
    DefaultCopies = contents.copies;
    m_variables = std::move(contents.variables);
    // The old design goes only after the new one has settled in (its controls may take over
    // links the old ones made).
    std::vector<std::unique_ptr<TfrPage>> old = std::exchange(m_pages, std::move(contents.pages));
    m_prepared.Clear();
    m_errors.clear();
    // Loaded runs after all new pages are in m_pages, so a FindObject look-up at that time sees
    // the whole design.
    for (const auto& page : m_pages) {
        for (int b = 0; b < page->BandCount(); ++b)
            for (const auto& object : page->Band(b).Objects())
                object->Loaded();
        for (const auto& control : page->Controls())
            control->Loaded();
    }
}

void TfrReport::SetDataOwner(TfrDataOwner* owner) {
    m_dataOwner = owner;
    AttachControls();
}

void TfrReport::AttachControls() {
    for (const auto& page : m_pages)
        for (const auto& control : page->Controls())
            if (auto* c = dynamic_cast<TfrNonVisualControl*>(control.get());
                c && c->DataOwner() != m_dataOwner)
                c->SetDataOwner(m_dataOwner);
}

void TfrReport::LoadFromStream(QIODevice& device) {
    // A sequential device cannot tell its size; -1 passes this early test and leaves the limit to
    // the check in the loop.
    const qint64 available = device.isSequential() ? -1 : device.size() - device.pos();
    if (available > kMaxLayoutFile) throw ELayoutError(QStringLiteral("Макет отчета слишком велик"));
    QByteArray bytes;
    for (;;) {
        const QByteArray chunk = device.read(kReadChunk);
        if (chunk.isEmpty()) break;
        bytes += chunk;
        if (bytes.size() > kMaxLayoutFile) throw ELayoutError(QStringLiteral("Макет отчета слишком велик"));
    }
    LoadFromBytes(bytes);
}

void TfrReport::SaveToStream(QIODevice& device) const {
    const QByteArray bytes = SaveToBytes();
    if (device.write(bytes) != bytes.size())
        throw EReportError(QStringLiteral("Не удалось записать макет отчета: %1").arg(device.errorString()));
}

void TfrReport::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(
            QStringLiteral("Не удалось открыть файл %1: %2").arg(fileName, file.errorString()));
    LoadFromStream(file);
}

// QSaveFile replaces the target only at commit. An exception from SaveToStream leaves before that,
// so an existing file keeps its old content.
void TfrReport::SaveToFile(const QString& fileName) const {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportError(
            QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw EReportError(
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()));
}

bool TfrReport::PrepareReport() {
    AttachControls();
    m_prepared.Clear();
    m_errors.clear();
    int totalPages = 0;
    if (reports::ReportBuilder::NamesTotalPages(*this)) {
        // A first build counts the sheets that TotalPages then tells.
        TfrPreparedReport counted;
        std::vector<TfrReportError> ignored;
        reports::ReportBuilder counting(*this, counted, ignored);
        counting.SetLogErrors(false); // the second build tells them
        counting.Run();
        totalPages = counted.Count();
    }
    // Only this build reports progress and fills m_prepared and m_errors; totalPages stays 0 when
    // the design does not name the total.
    reports::ReportBuilder builder(*this, m_prepared, m_errors);
    builder.SetTotalPages(totalPages);
    builder.OnProgress = OnProgress;
    return builder.Run();
}

QStringList TfrReport::ErrorTexts() const {
    QStringList texts;
    for (const TfrReportError& error : m_errors)
        texts << error.Text();
    return texts;
}

// Writes the sheets of the last build and does not start one itself.
void TfrReport::ExportToPdf(const QString& fileName) const {
    m_prepared.SaveToPdf(fileName, Title);
}
