/*
 * Puts a proxy model between Qt's file dialogs and their file system model to rewrite the size,
 * type and date columns in Russian. An event filter on the application sees a dialog's Show event
 * and installs the proxy, which answers the display texts itself and passes other requests on.
 */
#include "FileDialogTexts.h"

#include <corelib/Strings.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The columns of Qt's file model.
constexpr int SizeColumn = 1;
constexpr int TypeColumn = 2;
constexpr int DateColumn = 3;

const QString WatchName = QStringLiteral("FileDialogTextsWatch");
const QString FolderTypeText = QStringLiteral("Папка");

QLocale RussianLocale() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

class TRussianFileTexts : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display role is replaced, so icons, alignment and other roles come from the source.
    // The index belongs to the proxy and must be mapped before QFileSystemModel is asked about it.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() >= SizeColumn && index.column() <= DateColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QModelIndex source = mapToSource(index);
                if (index.column() == SizeColumn)
                    return files->isDir(source) ? QString() : FileSizeText(files->size(source));
                // A file's type is its kind's name in the default locale; a folder's is a word of
                // Qt's that its Russian catalog lacks.
                if (index.column() == TypeColumn)
                    return files->isDir(source) ? FolderTypeText : QIdentityProxyModel::data(index, role);
                const QDateTime modified = files->lastModified(source);
                return modified.isValid() ? RussianLocale().toString(modified, QLocale::ShortFormat)
                                          : QString();
            }
        return QIdentityProxyModel::data(index, role);
    }
};

class TFileDialogWatch : public QObject {
public:
    explicit TFileDialogWatch(QObject* parent) : QObject(parent) { setObjectName(WatchName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            // A dialog with a model of its own in between keeps it.
            if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->proxyModel())
                dialog->setProxyModel(new TRussianFileTexts(dialog));
        // The event is passed on, so the dialog still shows as usual, now with the proxy in place.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void WatchFileDialogTexts() {
    QCoreApplication* app = QCoreApplication::instance();
    // The watch is a direct child of the application and is found again by its object name, which
    // keeps a second call from installing another filter.
    if (!app || app->findChild<TFileDialogWatch*>(WatchName, Qt::FindDirectChildrenOnly)) return;
    app->installEventFilter(new TFileDialogWatch(app));
}

QString FileSizeText(qint64 bytes) {
    // Below 1024 the exact count is shown, with the word declined to suit the number.
    if (bytes < 1024) return Decline(bytes, QStringLiteral("байт|байта|байт"), true);
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double size = double(bytes) / 1024;
    int unit = 0;
    // Stops at the last unit, so larger sizes stay in "ТБ". For 1258291 bytes: 1228.8 in "КБ", one
    // more division gives 1.2, shown as "1,2 МБ". From 10 up the decimal is dropped: 20000 bytes
    // are "20 КБ".
    for (; size >= 1024 && unit < 3; ++unit)
        size /= 1024;
    return RussianLocale().toString(size, 'f', size < 10 ? 1 : 0) + u' ' + QString::fromUtf8(units[unit]);
}
