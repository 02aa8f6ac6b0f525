/*
 * Shows the grid's grouping as a row of widgets, one per group field, and lets the user end a
 * grouping. The grid holds the list of fields; Refresh throws the widgets away and rebuilds them
 * from that list. A click on a remove button hands the grid a shortened list.
 */
#include "QzGroupPanel.h"

#include "ctrlkit/QzDBGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TQzGroupPanel::TQzGroupPanel(TQzDBGrid& grid)
    : QWidget(&grid), m_grid(grid), m_layout(new QHBoxLayout(this)),
      m_hint(new QLabel(RSGroupPanelHint, this)) {
    setObjectName(QStringLiteral("GroupPanel"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    m_hint->setObjectName(QStringLiteral("GroupPanelHint"));
    m_hint->setForegroundRole(QPalette::BrightText);
    m_layout->setContentsMargins(4, 3, 4, 3);
    m_layout->setSpacing(6);
    m_layout->addWidget(m_hint);
    m_layout->addStretch();
}

int TQzGroupPanel::HeightHint() const {
    return fontMetrics().height() + 16;
}

void TQzGroupPanel::Refresh() {
    for (QWidget* group : m_groups)
        delete group;
    m_groups.clear();
    const QStringList fields = m_grid.GroupFields();
    m_hint->setVisible(fields.isEmpty());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString field = fields[i];
        const int column = m_grid.ColumnOfField(field);
        QString caption =
            column >= 0 ? m_grid.Model()->headerData(column, Qt::Horizontal).toString().simplified() : field;
        // A field without a column, or whose column has a blank caption, goes by its field name.
        if (caption.isEmpty()) caption = field;
        auto* group = new QWidget(this);
        group->setObjectName(QStringLiteral("Group") + field);
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* name = new QToolButton(group);
        name->setText(caption);
        name->setEnabled(false);
        auto* remove = new QToolButton(group);
        remove->setObjectName(QStringLiteral("Ungroup"));
        remove->setText(QStringLiteral("×"));
        remove->setToolTip(RSUngroup);
        // The field is captured by value, as the loop's variable is gone by the time of the click;
        // the list is read anew then, so it is the current one that gets shortened.
        connect(remove, &QToolButton::clicked, this, [this, field] {
            QStringList rest = m_grid.GroupFields();
            rest.removeAll(field);
            m_grid.SetGroupFields(rest);
        });
        row->addWidget(name);
        row->addWidget(remove);
        // Groups go in ahead of the hint and the stretch: two fields give group 0, group 1, hint,
        // stretch.
        m_layout->insertWidget(int(i), group);
        m_groups.push_back(group);
    }
}
