#pragma once
// The dialog that asks for the name under which a new catalog is saved on the server
// ("Сохранить приложение"). The name is the text as typed, blanks kept, with its extension
// replaced by ".svr". OK is enabled only while the text is not blank; on OK a name that is not one
// plain file name (a folder separator, "..", a control character) and a name the server already
// has keep the dialog open with the reason.

#include <ctrlkit/QzSchemeForm.h>

#include <QString>

class QLineEdit;
class TQzButtonsPanel;

inline const QString ContentFileCaption = QStringLiteral("Сохранить приложение");
inline const QString ContentFileExists = QStringLiteral("Файл %s уже существует на Сервере.\nВведите новое имя файла.");
inline const QString ContentFileNotPlain = QStringLiteral(
    "Недопустимое имя файла \"%s\".\nИмя файла не может содержать разделители папок, \"..\" и управляющие символы.");

// `text` with its extension (from the last "." on) replaced by `extension`, or `extension` added.
QString ChangeFileExt(const QString& text, const QString& extension);

class TfrmGetContentFile : public TQzSchemeForm {
    Q_OBJECT
public:
    explicit TfrmGetContentFile(QWidget* parent = nullptr);

    // Shows the dialog; true on OK, with `fileName` the name.
    static bool Execute(QString& fileName);

    // The name the text stands for; empty while the text is blank.
    QString FileName() const;
    QLineEdit* edFileName() const { return m_edit; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    // OK stays open on a name that is refused (see top).
    void done(int result) override;

private:
    void TextChanged();

    QLineEdit* m_edit;
    TQzButtonsPanel* m_buttons;
};
