#pragma once
// The in-place editors of data columns and the one factory that makes them, shared by the grids
// and tree lists (DataEditorDelegate.h) and by forms that edit fields.
//
// An editor shows a value of its column's field, lets the user change it, and hands back what it
// holds (a text the field parses, or a value of the field's kind); it never writes the field
// itself. Modified tells whether the user changed anything since the value was shown. A read-only
// editor shows the value and keeps its buttons working. Editors with a popup (memo, picture,
// calculator, date) open it from their button or with F4 / Alt+Down; the popup is a child of the
// editor, so that going into it does not end the editing.

#include "widgets/DataColumn.h"
#include "widgets/DataEditing.h"
#include "widgets/EditMask.h"

#include <variant/Variant.h>

#include <QFrame>
#include <QImage>
#include <QPersistentModelIndex>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TField;

class TDataEditor : public QWidget {
    Q_OBJECT
public:
    TDataEditor(const TDataColumn& column, TField* field, QWidget* parent);

    const TDataColumn& Column() const noexcept { return m_column; }
    TField* Field() const noexcept { return m_field; }
    // Shows a value; `text` is the field's edit text of it.
    virtual void SetValue(const Variant& value, const QString& text) = 0;
    virtual TDataEditValue Value() const = 0;
    bool Modified() const noexcept { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    bool ReadOnly() const noexcept { return m_readOnly; }
    // The editor's control shows the value without letting it change; buttons keep working.
    virtual void SetReadOnly(bool readOnly);
    // The view's index the editor edits, when it edits one in place.
    const QPersistentModelIndex& Index() const noexcept { return m_index; }
    void SetIndex(const QModelIndex& index) { m_index = index; }
    // Whether the editor has something to open (a popup, a dictionary behind its first button);
    // F4 and Alt+Down are then its own keys while it has the focus, ahead of the window's
    // commands of the same keys.
    virtual bool HasPopup() const { return false; }
    // Opens it, as F4 does.
    void DropDown() {
        if (HasPopup()) OpenPopup();
    }
    // F4 and Alt+Down.
    static bool IsPopupKey(const QKeyEvent& event);

Q_SIGNALS:
    // A button of the column was clicked (numbered from 0).
    void ButtonClicked(int button);

protected:
    // The user changed the value.
    void Changed() { m_modified = true; }
    // Lays one control out to fill the editor, with the column's buttons at the right; the
    // control is the one SetReadOnly locks.
    void Arrange(QWidget* control, const std::vector<QToolButton*>& buttons = {});
    void SetControl(QWidget* control) { m_control = control; }
    // One more button at the right.
    void AddButton(QToolButton* button);
    // A button at the right that opens the popup.
    void AddPopupButton();
    // A line that shows the value and takes no typing, with the popup button: the editor of
    // values too big for a cell.
    QLineEdit* ArrangeShowLine();
    // Editors with a popup open it here (F4, Alt+Down, their button).
    virtual void OpenPopup() {}
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDataColumn m_column;
    TField* m_field;
    bool m_modified = false;
    bool m_readOnly = false;
    QWidget* m_control = nullptr;
    QPersistentModelIndex m_index;
};

// A small window under an editor with the popup's contents and its own buttons.
class TDataEditorPopup : public QFrame {
    Q_OBJECT
public:
    explicit TDataEditorPopup(TDataEditor* owner);
    // Shows the popup under its editor.
    void Popup();

Q_SIGNALS:
    void Closed();

protected:
    void hideEvent(QHideEvent* event) override;
};

class TDataTextEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataTextEditor(const TDataColumn& column, TField* field, QWidget* parent);
    QLineEdit* LineEdit() const noexcept { return m_edit; }
    const TEditMask& Mask() const noexcept { return m_mask; }
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;

private:
    QLineEdit* m_edit;
    TEditMask m_mask;
};

class TDataPickListEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataPickListEditor(const TDataColumn& column, TField* field, QWidget* parent);
    QComboBox* ComboBox() const noexcept { return m_combo; }
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;
    bool HasPopup() const override { return true; }

protected:
    void OpenPopup() override;

private:
    QComboBox* m_combo;
};

class TDataLookupEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataLookupEditor(const TDataColumn& column, TField* field, QWidget* parent);
    QComboBox* ComboBox() const noexcept { return m_combo; }
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;
    bool HasPopup() const override { return true; }

protected:
    void OpenPopup() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QComboBox* m_combo;
    std::vector<Variant> m_keys; // per item
};

// Text with the column's buttons. With the column's values (a key column shown by names), it
// shows a value's description, and a typed description stands for its value; any other text
// is the value typed. F4 presses the first button.
class TDataButtonEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataButtonEditor(const TDataColumn& column, TField* field, QWidget* parent);
    QLineEdit* LineEdit() const noexcept { return m_edit; }
    QToolButton* Button(int number) const;
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;
    // The values and their descriptions anew (a key column's names read again); the value shown
    // stays, shown by its new description.
    void SetNames(const QStringList& values, const QStringList& descriptions);
    bool HasPopup() const override;

protected:
    void OpenPopup() override;

private:
    QString DescriptionOf(const QString& value) const;

    QLineEdit* m_edit;
    std::vector<QToolButton*> m_buttons;
    QStringList m_values;
    QStringList m_descriptions;
    QString m_shownValue;
};

class TDataCheckEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataCheckEditor(const TDataColumn& column, TField* field, QWidget* parent);
    QCheckBox* CheckBox() const noexcept { return m_check; }
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;

private:
    QCheckBox* m_check;
};

// Dates and date-times; an empty editor is Null (Delete empties it).
class TDataDateEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataDateEditor(const TDataColumn& column, TField* field, QWidget* parent, bool withTime = false);
    QDateTimeEdit* DateEdit() const noexcept { return m_edit; }
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;
    bool IsNull() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDateTimeEdit* m_edit;
    bool m_withTime;
};

class TDataDateTimeEditor : public TDataDateEditor {
    Q_OBJECT
public:
    TDataDateTimeEditor(const TDataColumn& column, TField* field, QWidget* parent)
        : TDataDateEditor(column, field, parent, true) {}
};

// A long text: the cell shows its first line, the popup the whole text.
class TDataMemoEditor : public TDataEditor {
    Q_OBJECT
public:
    bool HasPopup() const override { return true; }
    TDataMemoEditor(const TDataColumn& column, TField* field, QWidget* parent);
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;
    void OpenPopup() override;
    // The popup's text box, while the popup is open.
    QPlainTextEdit* PopupText() const noexcept { return m_text; }
    // The popup's OK and Отмена.
    void ClosePopup(bool accept);
    const QString& Text() const noexcept { return m_value; }

private:
    void ShowLine();
    QLineEdit* m_line;
    QString m_value;
    TDataEditorPopup* m_popup = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

// Money and other numbers, typed with the decimal separator of the format settings.
class TDataNumberEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataNumberEditor(const TDataColumn& column, TField* field, QWidget* parent);
    QLineEdit* LineEdit() const noexcept { return m_edit; }
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;

private:
    QLineEdit* m_edit;
};

// A picture or other binary value: the popup shows it, takes a picture from the clipboard or
// empties the value. A record form's graphic editor shows the picture itself, filling the editor
// with its aspect kept, in place of the line.
class TDataImageEditor : public TDataEditor {
    Q_OBJECT
public:
    bool HasPopup() const override { return true; }
    // The picture of a value's bytes; a null image when they hold none.
    using TPictureReader = std::function<QImage(const QByteArray& bytes)>;

    TDataImageEditor(const TDataColumn& column, TField* field, QWidget* parent);
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;
    void OpenPopup() override;
    // Puts a picture in place of the value (stored as PNG) / empties the value.
    void SetImage(const QImage& image);
    void Clear();
    const QByteArray& Bytes() const noexcept { return m_bytes; }
    // What the popup shows: the picture, or the size of other binary data.
    QLabel* Viewer() const noexcept { return m_viewer; }
    // How the bytes become a picture; by default any format Qt reads.
    void SetPictureReader(TPictureReader reader);
    // The picture shown in the editor itself from now on, in place of the line.
    void ShowPictureInline();
    // The picture the editor shows itself; null without one or before ShowPictureInline.
    QImage InlinePicture() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class TFittedPicture;
    void ShowValue();
    QImage ReadPicture() const;
    QLineEdit* m_line;
    QByteArray m_bytes;
    bool m_null = true;
    TDataEditorPopup* m_popup = nullptr;
    QLabel* m_viewer = nullptr;
    TPictureReader m_reader;
    TFittedPicture* m_inline = nullptr;
};

class TDataSpinEditor : public TDataEditor {
    Q_OBJECT
public:
    TDataSpinEditor(const TDataColumn& column, TField* field, QWidget* parent);
    QDoubleSpinBox* SpinBox() const noexcept { return m_spin; }
    void SetValue(const Variant& value, const QString& text) override;
    TDataEditValue Value() const override;

private:
    QDoubleSpinBox* m_spin;
    bool m_integers;
    bool m_null = true;
};

// The calculator of a calculator editor: digits, the four operations, "=", "C" and "←".
class TDataCalculator : public TDataEditorPopup {
    Q_OBJECT
public:
    explicit TDataCalculator(TDataEditor* owner);
    // Starts from a value.
    void Start(double value);
    // Presses a key by its caption ("7", ",", "+", "=", "C", "←").
    void Press(const QString& key);
    double Result() const noexcept { return m_value; }
    QString Display() const;

Q_SIGNALS:
    // "=" or OK: the result is to be taken.
    void Accepted(double value);

private:
    void Apply();
    QLabel* m_display;
    QString m_entry;
    double m_value = 0;
    double m_left = 0;
    QChar m_operation;
    bool m_fresh = true;
};

// A number typed or worked out in the popup calculator.
class TDataCalculatorEditor : public TDataNumberEditor {
    Q_OBJECT
public:
    bool HasPopup() const override { return true; }
    TDataCalculatorEditor(const TDataColumn& column, TField* field, QWidget* parent);
    void OpenPopup() override;
    TDataCalculator* Calculator() const noexcept { return m_calculator; }

private:
    TDataCalculator* m_calculator = nullptr;
};

class TDataEditorFactory {
public:
    // The editor of a column kind (dckAuto: the kind the field's type suggests) over a field.
    static TDataEditor* Create(const TDataColumn& column, TDataColumnKind kind, TField* field,
                               QWidget* parent);
    // The kind a field's type suggests.
    static TDataColumnKind KindOf(const TField* field);
};
