#pragma once
// The console's small windows: the text window ("Описание", also the licence text), the about
// box, the property window of a catalog node, and the "Открыть" dialog for a file name or an
// Internet address. All but the about box take the user's property scheme when shown.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCustomQzNode;

inline const QString HintWindowCaption = QStringLiteral("Описание");
inline const QString LicenseCaption = QStringLiteral("Лицензионное соглашение");
inline const QString ConsoleVersion = QStringLiteral("5.0");
// The licence text shipped with the system, in the installation's folder.
inline const QString LicenseFileName = QStringLiteral("license.txt");
constexpr int OpenDialogMruLimit = 20;

// A read-only text with a "Закрыть" button.
class TfrmShowHint : public QDialog {
    Q_OBJECT
public:
    TfrmShowHint(const QString& text, const QString& caption, QWidget* parent = nullptr);
    QString Text() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* m_hint;
};

// Shows the text modally: always true.
bool ShowHintText(const QString& text, const QString& caption);

// "О программе": the title, the version, whom the installation is registered to (the machine's
// registered owner and organisation; the line is left out when neither is known) and, where the
// installation ships its licence text, the button that shows it.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(const QString& applicationTitle, QWidget* parent = nullptr);
    QString TitleText() const;
    QString VersionText() const;
    // "Лицензия: owner, organisation"; empty when the line is left out.
    QString LicenseText() const;
    // The licence button, nullptr when the installation has no licence text.
    QPushButton* LicenseButton() const { return m_licenseButton; }
    // The licence text of the installation in the text window.
    void ShowLicense();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_version;
    QLabel* m_license = nullptr;
    QPushButton* m_licenseButton = nullptr;
};

// "Лицензия: %s, %s" of the registered owner and organisation, either left out when unknown;
// empty when both are.
QString LicenseLine(const QString& owner, const QString& organization);
// The installation's licence text file; empty when there is none.
QString LicenseFile();

// "Свойства": the caption, identifier, description and modification time of a catalog node (the
// identifier and description of a server module's node), read-only.
class TfrmShowQzNodeInfo : public QDialog {
    Q_OBJECT
public:
    // `node` is a text node.
    explicit TfrmShowQzNodeInfo(TCustomQzNode* node, QWidget* parent = nullptr);
    QString NameText() const;
    QString IDText() const;
    QString HintText() const;
    QString UpTimeText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_name;
    QLineEdit* m_id;
    QPlainTextEdit* m_hint;
    QLineEdit* m_upTime;
};

// Shows the node's properties modally: false (and nothing shown) unless it is a text node.
bool ShowNodeInfo(TCustomQzNode* node);

// The about box, unless the active window already is one: true when shown.
bool ShowAboutBox(const QString& applicationTitle);

// "Открыть": a file name or Internet address, with the most recently used ones to choose from.
class TfrmOpenUrlDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOpenUrlDialog(const QString& filter, QWidget* parent = nullptr);
    QString Location() const;
    void SetLocation(const QString& location);
    bool OkEnabled() const;
    // OK with text: the text joins the most recently used ones (at most 20, newest first).
    void accept() override;
    QStringList RecentLocations() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Browse();
    void UpdateOk();

    QString m_filter;
    QComboBox* m_location;
    QPushButton* m_ok;
};
