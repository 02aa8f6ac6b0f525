#pragma once
// TfrmAppSetup: "Установленные приложения", the applications installed on this machine whose
// catalog the server can open. An application is a key under the applications key of the client
// settings (machine hive); it is listed only when its catalog (the ".svr" of its distribution
// file in the contents folder) exists and opens with the server's catalog key.

#include <coreui/Forms.h>

#include <vector>

class QTreeWidget;
class TQzButton;
class TRDMSharedObject;

struct TInstalledApplication {
    QString Date; // the installation time in the system's date-time format
    QString Caption;
    QString Hint;
    QString Version; // as applications show their version ("1.0.0.0")
    QString FileName;
};

// The installed applications, earliest installation first (one without a date before all); none
// without a shared object. A value that is missing gives an empty text; an application that
// cannot be read is left out, and the reason logged.
std::vector<TInstalledApplication> ReadInstalledApplications(const TRDMSharedObject* shared);

class TfrmAppSetup : public TForm {
    Q_OBJECT
public:
    explicit TfrmAppSetup(QWidget* parent = nullptr);

    QTreeWidget& List() const { return *m_list; }
    TQzButton& CloseButton() const { return *m_close; }

private:
    QTreeWidget* m_list;
    TQzButton* m_close;
};
