/*
 * Reads, edits and writes icon files in memory. An icon owns a list of images; loading checks the
 * header, then takes the images one by one from the directory, and saving lays out header,
 * directory and picture data in one byte array that goes to a stream or a file. Sizes are kept as
 * the format's single bytes, so sorting and choosing go through one helper that turns them into
 * pixels. A header that is not an icon's gives false, while a damaged icon throws.
 */
#include "catalogui/AdvancedIcon.h"

#include "catalogui/IconTools.h"

#include <corelib/Filer.h>
#include <corelib/Files.h>
#include <corelib/Persistent.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <variant/SaveFileCommit.h>

namespace {

// The header stores the number of images in 16 bits, so a longer list could not be written.
constexpr int MaxImages = std::numeric_limits<quint16>::max();
const QString ResourceSuffix = QStringLiteral(".ico");

[[noreturn]] void Corrupt(const QString& what) {
    throw EReadError(QStringLiteral("Файл иконки повреждён: %1").arg(what));
}

// A stored 0 means 256, which does not fit a byte; without this the largest images would sort as
// the smallest.
int Side(quint8 stored) {
    return stored ? stored : 256;
}

} // namespace

// TIconImageList ---------------------------------------------------------------------------------

int TIconImageList::Add(std::unique_ptr<TIconImage> image) {
    if (Count() >= MaxImages)
        throw EListError(QStringLiteral("Иконка не может содержать более %1 изображений").arg(MaxImages));
    if (Count() + 1 > m_capacity) SetCapacity(Count() + 1);
    m_images.push_back(std::move(image));
    return Count();
}

void TIconImageList::Delete(int index) {
    DeleteImage(index);
}

std::unique_ptr<TIconImage> TIconImageList::DeleteImage(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    std::unique_ptr<TIconImage> image = std::move(m_images[size_t(index)]);
    m_images.erase(m_images.begin() + index);
    return image;
}

TIconImage* TIconImageList::GetIconImage(int index) const {
    return index >= 0 && index < Count() ? m_images[size_t(index)].get() : nullptr;
}

void TIconImageList::Clear() {
    m_images.clear();
    m_capacity = 0;
}

void TIconImageList::SetCapacity(int capacity) {
    // Not below the images held, nor above what the header can count: with 5 images a request for
    // 2 gives 5.
    m_capacity = std::clamp(capacity, Count(), MaxImages);
    m_images.reserve(size_t(m_capacity));
}

void TIconImageList::SortByResolution() {
    // Width decides and colour depth breaks ties; height plays no part. Stored widths 0, 16, 32
    // come out as 16, 32, 0.
    std::sort(m_images.begin(), m_images.end(), [](const auto& a, const auto& b) {
        return std::pair(Side(a->Width()), a->BitCount()) < std::pair(Side(b->Width()), b->BitCount());
    });
}

void TIconImageList::SortByColor() {
    std::sort(m_images.begin(), m_images.end(), [](const auto& a, const auto& b) {
        return std::pair(a->BitCount(), Side(a->Width())) < std::pair(b->BitCount(), Side(b->Width()));
    });
}

void TIconImageList::AddFromIconImageList(TAdvancedIcon& icon, int index) {
    // The image moves instead of being copied: the other icon loses it. An index out of range does
    // nothing.
    if (std::unique_ptr<TIconImage> image = icon.Images().DeleteImage(index)) Add(std::move(image));
}

// TAdvancedIcon ----------------------------------------------------------------------------------

void TAdvancedIcon::Assign(const TAdvancedIcon& other) {
    // Clearing the list below would empty the source too if an icon were assigned to itself.
    if (&other == this) return;
    m_images.Clear();
    for (int i = 0; i < other.m_images.Count(); ++i)
        m_images.Add(std::make_unique<TIconImage>(*other.m_images.GetIconImage(i)));
}

bool TAdvancedIcon::LoadHeader(QIODevice& stream, int& count) {
    const QByteArray header = stream.read(IconHeaderSize);
    if (header.size() != IconHeaderSize) return false;
    const auto* p = reinterpret_cast<const uchar*>(header.constData());
    if (qFromLittleEndian<quint16>(p) != 0 || qFromLittleEndian<quint16>(p + 2) != iftIcon) return false;
    count = qFromLittleEndian<quint16>(p + 4);
    m_images.SetCapacity(count);
    return true;
}

void TAdvancedIcon::ReadImages(QIODevice& stream, qint64 origin, int count) {
    // The whole directory must fit in the rest of the stream before an entry is read, so a false
    // count is caught here. A sequential device has no size to check against and is refused.
    if (stream.isSequential() || stream.pos() + count * IconDirEntrySize > stream.size())
        Corrupt(QStringLiteral("каталог за концом файла"));
    // Entries may share a block: the sum of the blocks is held to what an icon file may hold.
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        auto image = std::make_unique<TFileIconImage>(stream, origin);
        total += image->DataSize();
        if (total > MaxIconFileSize) Corrupt(QStringLiteral("слишком много данных"));
        m_images.Add(std::move(image));
    }
}

bool TAdvancedIcon::LoadFromStream(QIODevice& stream) {
    m_images.Clear();
    // Offsets in the directory count from the icon's first byte, so an icon may begin in the
    // middle of a stream.
    const qint64 origin = stream.pos();
    int count = 0;
    if (!LoadHeader(stream, count)) return false;
    ReadImages(stream, origin, count);
    return true;
}

bool TAdvancedIcon::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удалось открыть файл %1: %2")
                              .arg(QFileInfo(fileName).fileName(), file.errorString()));
    return LoadFromStream(file);
}

bool TAdvancedIcon::LoadFromResource(const QString& folder, const QString& name) {
    if (!folder.startsWith(QLatin1String(":/")) || !IsPlainFileName(name)) return false;
    QFile file(folder + u'/' + name + ResourceSuffix);
    if (!file.open(QIODevice::ReadOnly)) return false;
    int count = 0;
    if (!LoadHeader(file, count)) return false;
    ReadImages(file, 0, count);
    return true;
}

bool TAdvancedIcon::LoadFromResourceID(const QString& folder, int id) {
    return LoadFromResource(folder, QString::number(id));
}

QByteArray TAdvancedIcon::SaveToBytes() const {
    const int count = m_images.Count();
    if (count == 0) return {};
    QByteArray bytes(IconHeaderSize + count * IconDirEntrySize, '\0');
    auto* p = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint16>(iftIcon, p + 2);
    qToLittleEndian<quint16>(quint16(count), p + 4);
    for (int i = 0; i < count; ++i) {
        const TIconImage& image = *m_images.GetIconImage(i);
        // Found afresh each round, because appending picture data may move the array and leave an
        // older pointer dangling.
        uchar* entry = reinterpret_cast<uchar*>(bytes.data()) + IconHeaderSize + i * IconDirEntrySize;
        entry[0] = image.Width();
        entry[1] = image.Height();
        entry[2] = image.ColorCount();
        entry[3] = image.Reserved();
        qToLittleEndian<quint16>(image.Planes(), entry + 4);
        qToLittleEndian<quint16>(image.BitCount(), entry + 6);
        qToLittleEndian<quint32>(image.DataSize(), entry + 8);
        // The array's size at this moment is where the image's data will land, so it is taken
        // before the append. With two images the first offset is 6 + 2 * 16 = 38; if that image
        // holds 1000 bytes, the second starts at 1038.
        qToLittleEndian<quint32>(quint32(bytes.size()), entry + IconDirEntryOffsetField);
        bytes += image.Data();
    }
    return bytes;
}

void TAdvancedIcon::SaveToStream(QIODevice& stream) const {
    const QByteArray bytes = SaveToBytes();
    if (stream.write(bytes) != bytes.size()) throw EWriteError(QStringLiteral("Ошибка записи потока"));
}

void TAdvancedIcon::SaveToFile(const QString& fileName) const {
    const QByteArray bytes = SaveToBytes();
    // An icon without images writes nothing, and a file already there keeps its contents.
    if (bytes.isEmpty()) return;
    QSaveFile file(fileName);
    if (!SaveWholeFile(file, bytes))
        throw EFCreateError(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(QFileInfo(fileName).fileName(), file.errorString()));
}

// Compares the longer side with the wanted size; at equal distance the deeper colour wins, then
// the earlier image. For size 40, images of 32 and 48 are both 8 away, so bit depth decides. Gives
// -1 for an empty icon.
int TAdvancedIcon::BestImage(int size) const {
    int best = -1;
    for (int i = 0; i < m_images.Count(); ++i) {
        const TIconImage& image = *m_images.GetIconImage(i);
        if (best < 0) {
            best = i;
            continue;
        }
        const TIconImage& chosen = *m_images.GetIconImage(best);
        const int distance = std::abs(std::max(Side(image.Width()), Side(image.Height())) - size);
        const int chosenDistance = std::abs(std::max(Side(chosen.Width()), Side(chosen.Height())) - size);
        if (distance < chosenDistance || (distance == chosenDistance && image.BitCount() > chosen.BitCount()))
            best = i;
    }
    return best;
}
