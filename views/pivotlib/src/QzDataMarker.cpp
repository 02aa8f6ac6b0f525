/*
 * Lets the user edit a list of coloured value ranges held in the form's own marker collection. Row
 * i of the list box stands for marker i: FillListBox rebuilds the rows, while Add and Delete
 * change both sides together. Code that alters the collection directly has to call FillListBox
 * afterwards, or Delete could remove the wrong marker. New markers take their field name from
 * m_fieldName and their colour from the colour box.
 */
#include "pivotlib/QzDataMarker.h"

#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <variant/SysUtils.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDataMarker::TfrmDataMarker(QWidget* parent)
    : TForm(parent), m_markers(std::make_unique<TMarkerCollection>()) {
    SetCaption(QStringLiteral("Выделение цветом"));
    SetCenterOnScreen(true);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("Диапазон:"), this));
    edtStart = new QLineEdit(QStringLiteral("0"), this);
    edtStart->setObjectName(QStringLiteral("edtStart"));
    edtEnd = new QLineEdit(this);
    edtEnd->setObjectName(QStringLiteral("edtEnd"));
    range->addWidget(edtStart);
    range->addWidget(edtEnd);
    left->addLayout(range);
    left->addWidget(new QLabel(QStringLiteral("Выберите цвет шрифта"), this));
    QzColorBox = new TQzColorBox(this);
    QzColorBox->setObjectName(QStringLiteral("QzColorBox"));
    QzColorBox->SetAutoSize(false);
    QzColorBox->setMinimumSize(144, 136);
    left->addWidget(QzColorBox, 1);
    auto* buttons = new QGridLayout;
    actAdd = new QPushButton(QStringLiteral("Добавить"), this);
    actAdd->setObjectName(QStringLiteral("actAdd"));
    actDelete = new QPushButton(QStringLiteral("Удалить"), this);
    actDelete->setObjectName(QStringLiteral("actDelete"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(actAdd, 0, 0);
    buttons->addWidget(actDelete, 0, 1);
    buttons->addWidget(btnOk, 1, 0);
    buttons->addWidget(btnCancel, 1, 1);
    left->addLayout(buttons);
    layout->addLayout(left);
    lsbDataMarkers = new QListWidget(this);
    lsbDataMarkers->setObjectName(QStringLiteral("lsbDataMarkers"));
    layout->addWidget(lsbDataMarkers, 1);
    // Taken when the layout already holds all the widgets, so the hint covers them.
    setFixedSize(sizeHint());

    connect(actAdd, &QPushButton::clicked, this, [this] {
        // Add reports bad input by throwing; the exception is caught here because it must not
        // travel through Qt's event loop.
        try {
            Add();
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    });
    connect(actDelete, &QPushButton::clicked, this, [this] { Delete(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(lsbDataMarkers, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });
    // No row change has been signalled yet, so the first state of the delete button is set by
    // hand.
    UpdateActions();
}

TfrmDataMarker::~TfrmDataMarker() = default;

void TfrmDataMarker::SetEndText(const QString& text) {
    edtEnd->setText(text);
}

void TfrmDataMarker::FillListBox() {
    lsbDataMarkers->clear();
    for (int i = 0; i < m_markers->Count(); ++i) {
        const TMarkerItem* marker = m_markers->GetItem(i);
        // Rows here are formatted from the stored numbers, whereas Add shows the text as typed.
        lsbDataMarkers->addItem(Format(QStringLiteral("%s - %s"), {Variant(FloatToStr(marker->StartValue())),
                                                                   Variant(FloatToStr(marker->EndValue()))}));
    }
    UpdateActions();
}

void TfrmDataMarker::Add() {
    double start = 0.0, end = 0.0;
    // Both texts are parsed before the collection is touched, so a failed Add leaves no
    // half-filled marker.
    if (!TryStrToFloat(edtStart->text(), start) || !TryStrToFloat(edtEnd->text(), end))
        throw Exception(QStringLiteral("Направильно задан диапазон!"));
    TMarkerItem* marker = m_markers->Add();
    marker->SetFieldName(m_fieldName);
    marker->SetStartValue(start);
    marker->SetEndValue(end);
    marker->SetColor(QzColorBox->Colors().Color());
    lsbDataMarkers->addItem(
        Format(QStringLiteral("%s - %s"), {Variant(edtStart->text()), Variant(edtEnd->text())}));
    // Moves on to the next palette entry, ready for another range; stepping past the last entry
    // clears the selection.
    QzColorBox->Colors().SetIndex(QzColorBox->Colors().Index() + 1);
    UpdateActions();
}

void TfrmDataMarker::Delete() {
    const int row = lsbDataMarkers->currentRow();
    // currentRow is -1 when nothing is selected; the upper check guards the collection access.
    if (row < 0 || row >= m_markers->Count()) return;
    m_markers->Delete(row);
    // takeItem hands ownership to the caller, so the item has to be deleted here.
    delete lsbDataMarkers->takeItem(row);
    UpdateActions();
}

void TfrmDataMarker::UpdateActions() {
    actDelete->setEnabled(lsbDataMarkers->currentRow() >= 0);
}
