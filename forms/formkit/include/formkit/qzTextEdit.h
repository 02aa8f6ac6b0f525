#pragma once
// Unit qzTextEdit: "Редактор текста", the text of one field of the calling form's current row in
// a memo. Opened by "TfrmTextEdit.class" modules, mostly from a column's custom editor, which
// hands over the field ("_MDBrowserCurField_", an object; the form holds it through a guard, so
// a caller closed meanwhile leaves nothing to write into).
//
// Run parameters (names ignoring case):
//   _ForceModuleCaption_  caption: the value, " - " and the module's caption
//   _MDBrowserCurField_   the field edited
//   MemoFieldName         another field of the same dataset edited instead, when it has one
//
// "OK" writes the memo into the field (the dataset put in edit, nothing posted) unless the
// dataset is read-only; "Отмена" writes nothing. Without a field "OK" only closes.

#include <modkit/fmFormBase.h>
#include <variant/TObject.h>

#include <QString>
#include <memory>

class QPlainTextEdit;
class TField;
class TQzButtonsPanel;

inline const QString TextEditClassName = QStringLiteral("TfrmTextEdit");

class TfrmTextEdit : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmTextEdit(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmTextEdit() override;

    // Reads the run parameters (the module's form does so when it is made) and shows the text.
    void Setup(const TQzParams& runParams);
    // The field edited; nullptr without one or once it is gone.
    TField* Field() const;
    // "OK": the memo's text into the field; true when it was written.
    bool WriteText();

    QPlainTextEdit* edText() const noexcept { return m_text; }
    TQzButtonsPanel* ButtonsPanel() const noexcept { return m_buttons; }

private:
    QPlainTextEdit* m_text;
    TQzButtonsPanel* m_buttons;
    std::shared_ptr<TObjectGuard> m_field;
};
