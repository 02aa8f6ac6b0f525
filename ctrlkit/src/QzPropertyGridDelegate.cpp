/*
 * Builds, fills and reads back the editors that open in the inspector's value column. The row kind
 * decides which widget createEditor makes, while setEditorData and setModelData go by the widget's
 * own class, so a new editor type needs a branch in each of them. Values are read straight from
 * the row but written through the model's setData. Date, memo and button rows share one composite
 * edit whose buttons report an index, and the handler for those clicks is attached when the edit
 * is created.
 */
#include "QzPropertyGridDelegate.h"

#include "ctrlkit/QzPropertyGrid.h"
#include "ctrlkit/UserActions.h"

#include <coreui/ModalResults.h>
#include <coreui/QzWinControlDlg.h>

#include <variant/SysUtils.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QWidgetAction>

namespace {

TQzRowKind KindOf(const QModelIndex& index) {
    return TQzRowKind(index.data(TQzInspectorModel::RowKindRole).toInt());
}

// Opens a calendar under the button; a picked day becomes the edit's text.
void PickDate(TQzInspectorButtonEdit* edit) {
    // The menu lives on the stack and exec() blocks until it closes, so the lambda's reference to
    // it stays valid. Dismissing the menu without a click leaves the edit's text alone.
    QMenu menu(edit);
    auto* calendar = new QCalendarWidget(&menu);
    double current = 0;
    // Text that does not parse as a date is no error: the calendar just keeps its default day.
    if (TryStrToDate(edit->Text(), current)) calendar->setSelectedDate(DateTimeToQDateTime(current).date());
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(calendar);
    menu.addAction(action);
    QObject::connect(calendar, &QCalendarWidget::clicked, &menu, [edit, &menu](QDate date) {
        edit->SetText(DateToStr(QDateTimeToDateTime(QDateTime(date, QTime(0, 0)))));
        menu.close();
    });
    menu.exec(edit->mapToGlobal(QPoint(0, edit->height())));
}

void EditMemo(TQzInspectorButtonEdit* edit) {
    TQzMemoDlg dialog;
    dialog.SetLines(edit->Text().split(QLatin1Char('\n')));
    // Any result other than mrOk drops the dialog's lines. A text of several lines goes back
    // through SetText, which flattens it for display.
    if (dialog.Execute(edit) == mrOk) edit->SetText(dialog.Lines().join(QLatin1Char('\n')));
}

} // namespace

// --- TQzInspectorButtonEdit ---

TQzInspectorButtonEdit::TQzInspectorButtonEdit(QWidget* parent, const std::vector<QImage>& glyphs)
    : QWidget(parent), m_edit(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit, 1);
    m_edit->setFrame(false);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        auto* button = new QToolButton(this);
        if (glyphs[i].isNull())
            button->setText(QStringLiteral("…"));
        else
            button->setIcon(QPixmap::fromImage(glyphs[i]));
        // The buttons take no keyboard focus, so typing can go on in the line after a click.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        m_buttons.push_back(button);
        // The index is captured by value, so each button reports its own position in the glyph
        // list.
        connect(button, &QToolButton::clicked, this, [this, i] { Q_EMIT ButtonClicked(int(i)); });
    }
    // The view gives focus to the editor widget it was handed; the proxy passes that on to the
    // line inside.
    setFocusProxy(m_edit);
}

QString TQzInspectorButtonEdit::Text() const {
    // The line holds only a flattened copy of a multi-line text, so the stored original is
    // returned then. Otherwise the line itself is read, which includes whatever the user has
    // typed.
    return m_isMultiLine ? m_multiLine : m_edit->text();
}

void TQzInspectorButtonEdit::SetText(const QString& text) {
    // For "a\nb" the line shows "a b", Text() still returns "a\nb", and the line becomes read-only
    // because edits to the flattened copy could not be mapped back to lines.
    m_isMultiLine = text.contains(QLatin1Char('\n'));
    m_multiLine = text;
    m_edit->setText(m_isMultiLine ? QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) : text);
    if (m_isMultiLine) m_edit->setReadOnly(true);
}

// --- TQzInspectorDelegate ---

TQzInspectorDelegate::TQzInspectorDelegate(TQzInspector* inspector)
    : QStyledItemDelegate(inspector), m_inspector(inspector) {}

QWidget* TQzInspectorDelegate::CreateButtonEdit(QWidget* parent, const QModelIndex& index) const {
    TQzInspectorModel& model = m_inspector->Model();
    TQzInspectorRow* row = model.RowOf(index);
    const TQzRowKind kind = row->Kind();
    // A button row gets one glyph per button. Date and memo rows get a single null image, which
    // the edit turns into one "…" button.
    const std::vector<QImage> glyphs =
        kind == TQzRowKind::rkButton ? [row] {
            std::vector<QImage> all;
            for (int i = 0; i < row->ButtonCount(); ++i) all.push_back(row->ButtonGlyph(i));
            return all;
        }()
                                     : std::vector<QImage>{QImage()};
    auto* edit = new TQzInspectorButtonEdit(parent, glyphs);
    if (kind == TQzRowKind::rkButton && row->HideEditCursor()) edit->Edit()->setReadOnly(true);
    // The click handler runs long after this call, when a plain model index may be stale. The
    // persistent one follows its row and turns invalid once the row is gone.
    const QPersistentModelIndex at(index);
    connect(edit, &TQzInspectorButtonEdit::ButtonClicked, edit, [this, edit, at, kind](int button) {
        RunShowingErrors([&] {
            switch (kind) {
            case TQzRowKind::rkDate:
                PickDate(edit);
                break;
            case TQzRowKind::rkMemo:
                EditMemo(edit);
                break;
            default: {
                // The text typed so far reaches the row before the button's handler reads it;
                // the handler may rebuild the rows, so the row is looked up again afterwards.
                TQzInspectorModel& model = m_inspector->Model();
                // A read-only line cannot have been typed into, so there is nothing to store
                // before the click.
                if (!edit->Edit()->isReadOnly()) model.setData(at, edit->Text());
                model.ButtonClick(model.RowOf(at), button);
                if (at.isValid()) edit->SetText(model.RowOf(at)->Text());
            }
            }
        });
    });
    return edit;
}

QWidget* TQzInspectorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const TQzInspectorRow* row = m_inspector->Model().RowOf(index);
    QWidget* editor = nullptr;
    switch (KindOf(index)) {
    case TQzRowKind::rkButton:
    case TQzRowKind::rkDate:
    case TQzRowKind::rkMemo:
        editor = CreateButtonEdit(parent, index);
        break;
    case TQzRowKind::rkImage:
        editor = new QComboBox(parent);
        break;
    case TQzRowKind::rkSpin: {
        auto* edit = new QLineEdit(parent);
        // Whole numbers with an optional sign: "-12" passes, "1.5" is refused. An empty text
        // passes too.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?\\d*")), edit));
        editor = edit;
        break;
    }
    case TQzRowKind::rkCalc:
    case TQzRowKind::rkCurrency: {
        auto* edit = new QLineEdit(parent);
        // Either a point or a comma may separate the decimals, so "3.5", "3,5" and "-3," all pass.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[-+]?\\d*([.,]\\d*)?")), edit));
        editor = edit;
        break;
    }
    case TQzRowKind::rkMask: {
        auto* edit = new QLineEdit(parent);
        edit->setInputMask(EditMaskToInputMask(row->EditMask()));
        editor = edit;
        break;
    }
    case TQzRowKind::rkText:
        if (!row->Values().isEmpty()) {
            // Choices offered, any text allowed.
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            editor = combo;
            break;
        }
        editor = QStyledItemDelegate::createEditor(parent, option, index);
        break;
    default:
        editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    // Recorded here for OpenEditor(); the member is mutable because the delegate's virtuals are
    // const.
    m_open = editor;
    return editor;
}

void TQzInspectorDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Clears the record only for the editor it names, so destroying an older editor after a newer
    // one has opened keeps the newer one.
    if (m_open == editor) m_open = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void TQzInspectorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const TQzInspectorRow* row = m_inspector->Model().RowOf(index);
    if (auto* edit = qobject_cast<TQzInspectorButtonEdit*>(editor)) {
        edit->SetText(row->Text());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->clear();
        const QStringList& values = row->Values();
        const QStringList& descriptions = row->Descriptions();
        const std::vector<QImage>& images = row->Images();
        // Descriptions and images may be shorter lists than the values. With three values and one
        // description, the first item shows its description and the other two show their values.
        // The value itself is always kept as item data, which setModelData reads back.
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QString text = i < descriptions.size() ? descriptions[i] : values[i];
            const QImage image = size_t(i) < images.size() ? images[size_t(i)] : QImage();
            if (image.isNull())
                combo->addItem(text, values[i]);
            else
                combo->addItem(QIcon(QPixmap::fromImage(image)), text, values[i]);
        }
        // An editable combo shows the row's text even if it is no listed value. In a fixed one an
        // unknown text gives index -1, so nothing is selected and setModelData writes nothing.
        if (combo->isEditable())
            combo->setEditText(row->Text());
        else
            combo->setCurrentIndex(int(values.indexOf(row->Text())));
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(row->Text());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TQzInspectorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
    if (auto* edit = qobject_cast<TQzInspectorButtonEdit*>(editor)) {
        // A button row with a read-only line is not written back. Date and memo rows are, since
        // their line may be read-only merely because the text has several lines.
        if (!edit->Edit()->isReadOnly() || KindOf(index) != TQzRowKind::rkButton)
            model->setData(index, edit->Text());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->isEditable())
            model->setData(index, combo->currentText());
        else if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentData().toString());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // A mask that was never filled in leaves no text, not its literals.
        const bool untouched = !line->inputMask().isEmpty() && !line->isModified();
        if (!untouched) model->setData(index, line->text());
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void TQzInspectorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
    // The editor fills the whole cell, not just the text area the style would give it.
    editor->setGeometry(option.rect);
}
