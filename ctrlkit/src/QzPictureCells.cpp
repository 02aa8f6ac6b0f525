/*
 * Turns a cell's value into a picture on its style option. A graphic column's value holds the
 * picture's bytes, which are decoded through a small cache; an image column's value is looked up
 * among the column's values to find an image list index. Both ways end in Decorate, which also
 * removes an earlier decoration when there is no picture.
 */
#include "QzPictureCells.h"

#include "ctrlkit/QzGraphicClasses.h"

#include <QCache>
#include <QHash>
#include <QIcon>
#include <QPixmap>

namespace {

// Pictures decoded for graphic cells, by their bytes and class (the grid paints on the main
// thread only).
QCache<QString, QImage>& DecodedPictures() {
    // Each insert has the default cost of 1, so at most 64 pictures are kept.
    static QCache<QString, QImage> cache(64);
    return cache;
}

QImage DecodedPicture(const QByteArray& bytes, const QString& graphicClass) {
    const QString key = graphicClass + QLatin1Char(':') + QString::number(qHash(bytes), 16) +
                        QLatin1Char(':') + QString::number(bytes.size());
    // The image is returned by value because the cache owns its entries and may delete them at a
    // later insert.
    if (const QImage* cached = DecodedPictures().object(key)) return *cached;
    const QImage image = LoadGraphicOfClass(bytes, graphicClass);
    DecodedPictures().insert(key, new QImage(image));
    return image;
}

QString ValueText(const Variant& value) {
    if (value.IsEmptyOrNull()) return QString();
    if (value.VarType() == varBoolean)
        return value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    try {
        return value.ToString();
    } catch (const Exception&) {
        return QString();
    }
}

void Decorate(QStyleOptionViewItem& option, const QImage& picture) {
    option.icon = QIcon();
    // Clearing comes first, so a null picture leaves the cell without any decoration.
    option.features &= ~QStyleOptionViewItem::HasDecoration;
    if (picture.isNull()) return;
    const int height = std::max(1, option.rect.height() - 2);
    // Pictures are only ever shrunk: in a cell 20 high, one of 36 by 36 becomes 18 by 18, and one
    // of 16 by 16 stays as it is.
    const QImage fitted =
        picture.height() > height ? picture.scaledToHeight(height, Qt::SmoothTransformation) : picture;
    option.icon = QIcon(QPixmap::fromImage(fitted));
    option.decorationSize = fitted.size();
    option.features |= QStyleOptionViewItem::HasDecoration;
}

} // namespace

bool IsPictureColumn(const TQzDBGridColumn& column) {
    return (column.Kind == gckGraphic && column.OnGetGraphicClass) ||
           (column.Kind == gckImage && !column.ImageIndexes.isEmpty());
}

void PreparePictureCell(QStyleOptionViewItem& option, const TQzDBGridColumn& column, const Variant& value) {
    if (column.Kind == gckGraphic) {
        const QByteArray bytes = GraphicBytes(value);
        QString graphicClass;
        if (!bytes.isEmpty() && column.OnGetGraphicClass) column.OnGetGraphicClass(value, graphicClass);
        option.text.clear();
        Decorate(option, bytes.isEmpty() ? QImage() : DecodedPicture(bytes, graphicClass));
        return;
    }
    // Values and ImageIndexes run in parallel: with values A, B and indexes 4, 7, the value B
    // shows image 7. An unlisted value, or one past the end of ImageIndexes, gives -1 and no
    // picture.
    const qsizetype at = column.Values.indexOf(ValueText(value));
    const int image = at >= 0 && at < column.ImageIndexes.size() ? column.ImageIndexes[at] : -1;
    Decorate(option, column.Images && image >= 0 ? column.Images->Image(image) : QImage());
    if (!column.ShowDescriptions) option.text.clear();
}
