/*
 * Maintains an image list in two parts: the pictures of a separate user list, followed by bitmaps
 * loaded from named resources. Invalidate rebuilds the whole from both parts when the user list
 * changes, the names are replaced or the size changes. It collects the pictures in a temporary
 * list first, so a resource that fails to load leaves the present contents in place. The free
 * functions fetch single resource pictures and add masked bitmaps.
 */
#include "coreui/QzImageList.h"

#include <corelib/BitmapResources.h>

#include <variant/Exceptions.h>

#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <dlfcn.h>
#include <typeinfo>

namespace {

const QColor Olive(0x80, 0x80, 0x00);

} // namespace

TQzImageList::TQzImageList(QObject* owner, int width, int height)
    : TCustomImageList(owner, width, height), m_userImages(new TCustomImageList(this, width, height)) {
    connect(m_userImages, &TCustomImageList::Changed, this, &TQzImageList::Invalidate);
}

void TQzImageList::SetResourceNames(const QStringList& names) {
    const QStringList previous = m_resourceNames;
    m_resourceNames = names;
    try {
        Invalidate();
    } catch (...) {
        // A failed rebuild keeps the old pictures, so the old names must come back to match them.
        m_resourceNames = previous;
        throw;
    }
}

// Resource pictures follow the user pictures, hence the offset: with 3 user images the second name
// has index 4.
int TQzImageList::GetImageIndexes(const QString& resName) const {
    for (int i = 0; i < m_resourceNames.size(); ++i)
        if (m_resourceNames[i].compare(resName, Qt::CaseInsensitive) == 0) return i + m_userImages->Count();
    return -1;
}

void* TQzImageList::GetResInstance() const {
    // The type information of the list's own class lives in the module that declares it.
    Dl_info info{};
    // typeid gives the run-time class, so a descendant declared in another library is looked up in
    // that library.
    if (dladdr(&typeid(*this), &info) && info.dli_fbase) return info.dli_fbase;
    return const_cast<TQzImageList*>(this);
}

void TQzImageList::Invalidate() {
    if (m_rebuilding) return;
    m_rebuilding = true;
    // The flag stops nested rebuilds, and the guard clears it on a throw too; otherwise later
    // calls would return at once.
    const auto done = qScopeGuard([this] { m_rebuilding = false; });

    TCustomImageList work(nullptr, Width(), Height());
    for (int i = 0; i < m_userImages->Count(); ++i)
        work.Add(m_userImages->Image(i));
    QStringList names = m_resourceNames;
    for (QString& name : names) {
        QImage picture;
        try {
            picture = LoadBitmapResource(GetResInstance(), name);
        } catch (const Exception&) {
            throw Exception(QStringLiteral("Invalidate Error!"));
        }
        // A picture of the wrong size is left out and its name blanked. The blank names are then
        // removed so that positions in the names match the pictures: if B of A, B, C does not fit,
        // C moves to position 1.
        if (picture.width() == Width() && picture.height() == Height())
            AddBitmapToImageList(work, picture);
        else
            name.clear();
    }
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (names[i].isEmpty()) names.removeAt(i);
    m_resourceNames = names;

    {
        // Blocks the signals of the single steps, so listeners get one Changed after the list is
        // complete.
        const QSignalBlocker quiet(this);
        Clear();
        for (int i = 0; i < work.Count(); ++i)
            Add(work.Image(i));
    }
    Q_EMIT Changed();
}

void TQzImageList::SetSize(int width, int height) {
    if (width == Width() && height == Height()) return;
    {
        // The user list's Changed signal would start a rebuild while the two lists still differ in
        // size.
        const QSignalBlocker quiet(m_userImages);
        m_userImages->SetSize(width, height);
    }
    TCustomImageList::SetSize(width, height);
    Invalidate();
}

// An unknown name gives a plain olive 16 by 16 square; a larger picture is cut to that size.
void GetQzImagesBitmap(const QString& resName, QImage& bitmap) {
    bitmap = QImage(16, 16, QImage::Format_ARGB32);
    bitmap.fill(Olive);
    const QImage picture = FindBitmapResource(resName);
    if (picture.isNull()) return;
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, picture);
}

void GetQzImagesIcon(const QString& resName, QIcon& icon) {
    const QImage picture = FindBitmapResource(resName);
    icon = picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

int AddBitmapToImageList(TCustomImageList& images, const QImage& bitmap) {
    // A null image has no corner pixel to take a mask colour from.
    if (bitmap.isNull()) return images.Add(bitmap);
    return images.AddMasked(bitmap, bitmap.pixelColor(0, bitmap.height() - 1));
}
