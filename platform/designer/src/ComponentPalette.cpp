// The component palette.

#include "designer/ComponentPalette.h"

#include <script/ScriptDesign.h>
#include <script/ScriptRegistry.h>

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QTabWidget>
#include <QToolButton>

// Offers the registered design classes as tabs of buttons and turns each click into the
// ClassChosen signal. The arrow button emits it with an empty name, a class button with its class
// name, so a listener tells selecting from inserting by whether the name is empty. Refresh fills
// the tabs from the design registry and can run again, since it clears the old pages first.
TComponentPalette::TComponentPalette(QWidget* parent) : QWidget(parent) {
    m_pages = new QTabWidget(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* select = new QToolButton(this);
    select->setText(QStringLiteral("↖"));
    select->setToolTip(QStringLiteral("Выбор объектов"));
    connect(select, &QToolButton::clicked, this, [this] { Q_EMIT ClassChosen(QString()); });
    layout->addWidget(select);
    layout->addWidget(m_pages, 1);
    Refresh();
}

void TComponentPalette::Refresh() {
    // The packages' deferred design-time registrations run before the palette is shown.
    ScriptRegistry().RunInstantRegistrations();
    // removeTab only detaches a page and leaves it alive, so each one is deleted here, its buttons
    // with it. Index 0 is taken every time because the remaining tabs shift down.
    while (m_pages->count() > 0) {
        QWidget* page = m_pages->widget(0);
        m_pages->removeTab(0);
        delete page;
    }
    for (const TPalettePage& page : DesignPalette()) {
        auto* holder = new QWidget(m_pages);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(2, 2, 2, 2);
        for (const QString& cls : page.classes) {
            auto* button = new QToolButton(holder);
            button->setText(cls);
            button->setObjectName(cls);
            // A class with no design entry still gets its button, just without picture or hint.
            if (const auto design = FindDesignClass(cls)) {
                QPixmap picture;
                if (!design->picture.isEmpty() && picture.loadFromData(design->picture)) {
                    button->setIcon(QIcon(picture));
                    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
                }
                button->setToolTip(design->hint.isEmpty() ? cls : design->hint + QStringLiteral(" (") + cls + u')');
            }
            connect(button, &QToolButton::clicked, this, [this, cls] { Q_EMIT ClassChosen(cls); });
            row->addWidget(button);
        }
        row->addStretch(1);
        m_pages->addTab(holder, page.page);
    }
}
