#pragma once
// "Модуль": the title of a module link and the file or Internet address it runs. OK stays
// disabled while the title is empty; the button beside the file opens a file prompt (the
// prompt service of coreui/QzFileDialogs.h) with the caller's filter, starting in the folder of
// the file named. The dialog is as high as its fields and does not grow.

#include <ctrlkit/QzSchemeForm.h>

class QLineEdit;
class QToolButton;
class TQzButtonsPanel;

class TfrmDocNodeProps : public TQzSchemeForm {
    Q_OBJECT
public:
    // `filter`: "Caption|*.a;*.b[|...]" pairs. True on OK, with `title` and `fileName` as the user
    // left them; both stay as they were otherwise.
    static bool Execute(const QString& caption, QString& title, const QString& filter, QString& fileName);

    explicit TfrmDocNodeProps(QWidget* parent = nullptr);

    void SetValues(const QString& caption, const QString& title, const QString& filter,
                   const QString& fileName);
    QString Title() const;
    QString FileName() const;
    // The file button: a chosen file replaces the file edit's text.
    void BrowseFile();

    QLineEdit* edtNodeText() const { return m_title; }
    QLineEdit* edtFileName() const { return m_fileName; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }
    bool OkEnabled() const;

private:
    void UpdateOk();

    QLineEdit* m_title;
    QLineEdit* m_fileName;
    QToolButton* m_browse;
    TQzButtonsPanel* m_buttons;
    QString m_filter;
};
