/*
 * Turns a property name into the text shown to the user by looking it up, regardless of case, in a
 * fixed table of Russian captions. The table is built once, on the first lookup, and only read
 * afterwards.
 */
#include "DesignPropertyCaptions.h"

#include <QHash>

namespace {

// Keys must be in upper case, because the lookup converts the name to upper case first; a key with
// a small letter would never be found. The values are plain narrow literals decoded as UTF-8, so
// they have to be compiled in that encoding.
const QHash<QString, const char*>& Captions() {
    static const QHash<QString, const char*> captions = {
        // every object
        {QStringLiteral("NAME"), "Имя"},
        {QStringLiteral("TAG"), "Метка"},
        {QStringLiteral("LEFT"), "Слева"},
        {QStringLiteral("TOP"), "Сверху"},
        {QStringLiteral("WIDTH"), "Ширина"},
        {QStringLiteral("HEIGHT"), "Высота"},
        // texts
        {QStringLiteral("TEXT"), "Текст"},
        {QStringLiteral("FONTNAME"), "Шрифт"},
        {QStringLiteral("FONTSIZE"), "Размер шрифта"},
        {QStringLiteral("FONTBOLD"), "Полужирный"},
        {QStringLiteral("FONTITALIC"), "Курсив"},
        {QStringLiteral("FONTUNDERLINE"), "Подчеркнутый"},
        {QStringLiteral("FONTSTRIKEOUT"), "Зачеркнутый"},
        {QStringLiteral("FONTCOLOR"), "Цвет шрифта"},
        {QStringLiteral("FILLCOLOR"), "Цвет заливки"},
        {QStringLiteral("HALIGN"), "Выравнивание по горизонтали"},
        {QStringLiteral("VALIGN"), "Выравнивание по вертикали"},
        {QStringLiteral("WORDWRAP"), "Перенос по словам"},
        {QStringLiteral("STRETCHED"), "Растягивается"},
        {QStringLiteral("DISPLAYFORMAT"), "Формат отображения"},
        // frames, lines and pictures
        {QStringLiteral("FRAMELEFT"), "Рамка слева"},
        {QStringLiteral("FRAMETOP"), "Рамка сверху"},
        {QStringLiteral("FRAMERIGHT"), "Рамка справа"},
        {QStringLiteral("FRAMEBOTTOM"), "Рамка снизу"},
        {QStringLiteral("FRAMEWIDTH"), "Толщина рамки"},
        {QStringLiteral("FRAMECOLOR"), "Цвет рамки"},
        {QStringLiteral("LINEWIDTH"), "Толщина линии"},
        {QStringLiteral("COLOR"), "Цвет"},
        {QStringLiteral("PICTURE"), "Рисунок"},
        {QStringLiteral("SOURCE"), "Источник"},
        {QStringLiteral("KEEPASPECT"), "Сохранять пропорции"},
        {QStringLiteral("STRETCH"), "Растянуть"},
        // bands and data
        {QStringLiteral("DATASET"), "Набор данных"},
        {QStringLiteral("CONDITION"), "Условие"},
        {QStringLiteral("NEWPAGE"), "С новой страницы"},
        {QStringLiteral("MASTERDATASET"), "Главный набор данных"},
        {QStringLiteral("MASTERFIELDS"), "Поля связи"},
        {QStringLiteral("INDEXFIELDNAMES"), "Поля сортировки"},
        // pages
        {QStringLiteral("LEFTMARGIN"), "Левое поле"},
        {QStringLiteral("TOPMARGIN"), "Верхнее поле"},
        {QStringLiteral("RIGHTMARGIN"), "Правое поле"},
        {QStringLiteral("BOTTOMMARGIN"), "Нижнее поле"},
        {QStringLiteral("REPORTTITLE"), "Заголовок отчета"},
        {QStringLiteral("COPIES"), "Число копий"},
    };
    return captions;
}

} // namespace

QString frPropertyCaption(const QString& name) {
    // Both calls of Captions() return the same static table, so the iterator and cend() can be
    // compared.
    const auto found = Captions().constFind(name.toUpper());
    if (found == Captions().cend()) return name;
    // For "Width" the key is WIDTH and the result "Ширина (Width)": the brackets keep the caller's
    // spelling. Passing both texts to one arg() call replaces the markers in a single pass, so a
    // percent sign in the name is left as it is.
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(found.value()), name);
}
