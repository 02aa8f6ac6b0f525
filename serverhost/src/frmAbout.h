#pragma once
// TfrmAbout: "О программе" of the windowed server: the program's title and version, the system
// it runs on and its memory, and a memo with where the server is installed and started from and
// which stores and libraries its settings name. A gradient strip with the program's icon runs
// down its left side.

#include <coreui/Forms.h>

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class TQzButton;
class TRDMSharedObject;

inline const QString AboutVersion = QStringLiteral("5.0");
// The maker's web address shown as a link; the link is hidden while it is empty.
inline const QString MakerSiteAddress;

// The memo: "Путь установки: ", "Путь запуска: ", then, with a shared object, the store names of
// kinds 0, 1, 6, 4, 2 and 3.
QStringList AboutLines(const TRDMSharedObject* shared);
// "Память доступная в  Linux: %.0n Kb" with the machine's physical memory.
QString AboutMemoryText(double kilobytes);
double PhysicalMemoryKilobytes();
// The system's name and version.
QString SystemVersionText();

// The console has an about box of the same name: the server's stands in a namespace of its own.
namespace ServerHost {

class TfrmAbout : public TForm {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel& TitleLabel() const { return *m_title; }
    QLabel& VersionLabel() const { return *m_version; }
    QLabel& LinkLabel() const { return *m_link; }
    QLabel& MemoryLabel() const { return *m_memory; }
    QLabel& SystemLabel() const { return *m_system; }
    QPlainTextEdit& Memo() const { return *m_memo; }
    TQzButton& CloseButton() const { return *m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_version;
    QLabel* m_link;
    QLabel* m_memory;
    QLabel* m_system;
    QPlainTextEdit* m_memo;
    TQzButton* m_close;
};

} // namespace ServerHost
