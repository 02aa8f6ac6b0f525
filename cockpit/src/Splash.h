#pragma once
// The splash shown while the console starts: the picture (Bin/Splash.bmp, else Bin/Splash.jpg,
// else the built-in one), the package being loaded along the bottom, and the packages that
// failed, offered at the end with the question whether to close the console. Packages that load
// once the main window is up find it hidden: it gathers their failures for that question.

#include <corelib/QzIniFiles.h>

#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

inline const QString SplashLoadingFormat = QStringLiteral("    Загрузка... %1");
inline const QString SplashErrorSuffix = QStringLiteral(" Ошибка!");
inline const QString SplashFailuresCaption = QStringLiteral("Внимание!");
inline const QString SplashFailuresHeader = QStringLiteral("Внимание! Не загружены пакеты:");
inline const QString SplashCloseQuestion = QStringLiteral("Закрыть Консоль VORNA?");

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    TfrmSplash();

    // The picture from `binPath` (a folder, ending with "/"), else the built-in one.
    static QPixmap LoadPicture(const QString& binPath);

    // Handlers for the console ini; they do nothing once the splash is gone.
    TLoadPackageEvent LoadingHandler();
    TLoadPackageErrorEvent ErrorHandler();
    void PackageLoading(const QString& packageName);
    void PackageFailed(const QString& failure);

    QString PackageText() const { return m_package->text(); }
    bool Failed() const noexcept { return m_failed; }
    // The lines of the failure box as collected so far.
    const QStringList& FailureLines() const noexcept { return m_failureLines; }
    // At the end of the start: with a failed package, the failures and the question; true when
    // the user chose to close the console.
    bool AskToClose();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QLabel* m_picture;
    QLabel* m_package;
    QStringList m_failureLines;
    bool m_failed = false;
    QPoint m_dragOffset;
};
