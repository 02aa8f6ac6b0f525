#pragma once
// The dialog component: builds a dialog form, runs it modally and frees it. The message boxes of
// QzDialogs run one of these through the class held in GlobalMsgDialogClass, so a program (or a
// test) can put its own dialog in place of every message box at once.

#include "coreui/QzBaseDialog.h"
#include "coreui/QzBtnsPnl.h"

#include <variant/TObject.h>

#include <QImage>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TQzDialog;

// The picture at the left of a dialog: none, one of the four standard ones, or the caller's.
enum TDlgImage { diNone, diInformation, diQuestion, diExclamation, diStop, diUser };

// Fired after the dialog form is built and sized, before it is shown.
using TDlgCreateEvent = std::function<void(QObject* sender, TQzBaseDialog* dialog)>;

// The standard pictures "INFORMATION", "QUESTION", "EXCLAMATION" and "STOP"; a null image for
// other names and in a program without a GUI.
QImage QzDialogBitmap(const QString& name);

// Text split at CR LF, LF or CR; a final line break ends the last line and adds none.
QStringList QzSplitLines(const QString& text);
// Every line followed by CR LF.
QString QzJoinLines(const QStringList& lines);

class TCustomQzModalDialog : public QObject {
    Q_OBJECT
public:
    // Buttons OK and Отмена (the cancel button), no default button, no picture.
    explicit TCustomQzModalDialog(QObject* owner = nullptr);
    ~TCustomQzModalDialog() override;

    TQzButtonItems& Buttons() const { return *m_buttons; }
    // Copies the items, also into the buttons panel of a running form.
    void SetButtons(const TQzButtonItems& items);
    // Empty: the application's title.
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    // The message, one string per line.
    QStringList Text() const { return m_text; }
    void SetText(const QStringList& lines) { m_text = lines; }
    QImage Picture() const { return m_picture; }
    // The caller's picture: DlgImage becomes diUser.
    void SetPicture(const QImage& picture);
    TDlgImage DlgImage() const { return m_dlgImage; }
    // The four standard images load their picture; diNone and diUser leave none.
    void SetDlgImage(TDlgImage image);
    // The help context the dialog was asked with (a replacement dialog class may use it).
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }

    TDlgCreateEvent OnCreate;
    TQzButtonItemClickEvent OnButtonClick;

    // The dialog form while Execute runs, else nullptr.
    TQzBaseDialog* Form() const { return m_form; }
    // The tag of the button pressed in a run of a buttons expression.
    int ModalModeTag() const { return m_modalModeTag; }

    // Builds and shows the form; returns the modal result (mrCancel when no form was built).
    // The form is freed afterwards, also when an exception passes.
    virtual int Execute(QObject* owner = nullptr);

    // Fills the items from a buttons expression: 'caption' starts an item, an integer sets its
    // Tag, CANCEL and DEFAULT its flags, W=n or Width=n its width; other tokens are skipped.
    static void ParseButtonsExpr(TQzButtonItems& items, const QString& expression);
    // Click handler of expression runs: keeps the item's Tag and ends the run with mrOk.
    void DoModalModeOnButtonsClick(QObject* sender, int absoluteIndex);

protected:
    virtual TQzDialogFormClass GetDialogClass() const;
    virtual TQzBaseDialog* DoCreateDialog(QObject* owner);
    virtual void DoCreated(TQzBaseDialog* form);
    virtual void DoExecute(int& modalResult, QObject* owner);
    // Classes that publish Buttons give them to the form; the others keep the form's own.
    virtual bool PublishesButtons() const { return false; }

    // A button of the form was pressed: fires OnButtonClick.
    void DoButtonClick(QObject* sender, int absoluteIndex);
    // Ends the run with this result once the click being handled is done.
    void EndModal(int modalResult);
    // The result EndModal last gave (a dialog that runs without a form reads it).
    int EndedResult() const { return m_endedResult; }
    void ResetEndedResult() { m_endedResult = 0; }

private:
    std::unique_ptr<TQzButtonItems> m_buttons;
    QString m_caption;
    QStringList m_text;
    QImage m_picture;
    TDlgImage m_dlgImage = diNone;
    int m_helpContext = 0;
    TQzBaseDialog* m_form = nullptr;
    int m_modalModeTag = 0;
    int m_endedResult = 0;
};

class TQzModalDialog : public TCustomQzModalDialog {
    Q_OBJECT
public:
    using TCustomQzModalDialog::TCustomQzModalDialog;
    // The running form as a message dialog form; nullptr when none runs or it is of another class.
    TQzDialog* DialogBox() const;

protected:
    bool PublishesButtons() const override { return true; }
};

// A dialog over a dataset; the reference reads nullptr once the dataset is destroyed.
class TCustomQzDBModalDialog : public TCustomQzModalDialog {
    Q_OBJECT
public:
    using TCustomQzModalDialog::TCustomQzModalDialog;
    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);

private:
    std::shared_ptr<TObjectGuard> m_dataSet;
};

// A class reference for the dialog components: builds instances and runs the class functions.
class TQzModalDialogClass {
public:
    virtual ~TQzModalDialogClass() = default;
    virtual std::unique_ptr<TCustomQzModalDialog> Create(QObject* owner) const = 0;

    // An instance with these buttons (only the one of type defButton default, a single one
    // always), picture, caption and text.
    std::unique_ptr<TCustomQzModalDialog> CreateEx(QObject* owner, const std::vector<TQzButtonType>& buttons,
                                                   TQzButtonType defButton, TDlgImage dlgImage,
                                                   const QString& caption, const QString& text,
                                                   int helpCtx) const;
    // Runs such an instance and returns its modal result.
    virtual int ExecuteEx(QObject* owner, const std::vector<TQzButtonType>& buttons, TQzButtonType defButton,
                          TDlgImage dlgImage, const QString& caption, const QString& text, int helpCtx) const;
    // Runs a dialog whose buttons a buttons expression describes; returns the Tag of the button
    // pressed, or when the dialog ends otherwise the Tag of the cancel item (the modal result
    // when there is none). An error is shown in an error box and gives 0.
    virtual int ExecuteEx(QObject* owner, const QString& caption, const QString& text,
                          const QString& buttonsExpr, TDlgImage dlgImage, bool autoWidth) const;
};

template <class TDialog> class TQzModalDialogClassOf : public TQzModalDialogClass {
public:
    std::unique_ptr<TCustomQzModalDialog> Create(QObject* owner) const override {
        return std::make_unique<TDialog>(owner);
    }
};

// The class reference of a dialog class.
template <class TDialog> const TQzModalDialogClass& QzModalDialogClass() {
    static const TQzModalDialogClassOf<TDialog> reference;
    return reference;
}

// The class every message box runs; TQzModalDialog until a program puts another in place.
std::shared_ptr<const TQzModalDialogClass> GlobalMsgDialogClass();
void SetGlobalMsgDialogClass(std::shared_ptr<const TQzModalDialogClass> dialogClass);
