/*
 * Offers a choice between an automatic colour and one custom colour, through a box of two entries
 * and a button that opens the colour dialog. The current colour, the automatic value and the last
 * custom colour are kept apart, so going to automatic and back does not lose the custom one.
 * ColorChanged comes only from the user's actions, not from SetColor.
 */
#include "viewdesign/ColorEdit.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QToolButton>

TColorEdit::TColorEdit(QWidget* parent)
    : QWidget(parent), m_box(new QComboBox(this)), m_pick(new QToolButton(this)) {
    m_pick->setText(QStringLiteral("..."));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_box, 1);
    layout->addWidget(m_pick);
    Show();
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        SetColor(index == 0 ? m_auto : m_custom);
        Q_EMIT ColorChanged();
    });
    connect(m_pick, &QToolButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(ColorToQColor(m_custom), this);
        if (!chosen.isValid()) return;
        m_custom = QColorToColor(chosen);
        SetColor(m_custom);
        Q_EMIT ColorChanged();
    });
}

void TColorEdit::SetAutoColor(TColor color) {
    m_auto = color;
    Show();
}

void TColorEdit::SetColor(TColor color) {
    m_color = color;
    // The automatic value does not overwrite m_custom, so the second entry still offers the last
    // custom colour.
    if (color != m_auto) m_custom = color;
    Show();
}

void TColorEdit::Show() {
    const QSignalBlocker block(m_box);
    m_box->clear();
    m_box->addItem(QStringLiteral("Автоматически"));
    QPixmap swatch(16, 16);
    const QColor shown = ColorToQColor(m_custom);
    swatch.fill(shown.isValid() ? shown : QColor(Qt::white));
    m_box->addItem(QIcon(swatch), ColorToIdent(m_custom));
    m_box->setCurrentIndex(m_color == m_auto ? 0 : 1);
}
