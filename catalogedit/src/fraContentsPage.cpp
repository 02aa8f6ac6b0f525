/*
 * Extends the tree page with two message labels and with a text that takes the tree's place when
 * there is no catalog. ShowEmpty switches between tree and text, and clears the message of the
 * last save on the way. User actions leave the page through OnEditNode and OnLoadRequest, which
 * are looked up when the action happens, so the owner may set them after construction.
 */
#include "catalogedit/fraContentsPage.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>

namespace {

// The empty-state label: a double click asks for a catalog once the click is over (the load
// runs dialogs of its own).
class TEmptyLabel : public QLabel {
public:
    TEmptyLabel(const QString& text, QWidget* parent, std::function<void()> onDoubleClick)
        : QLabel(text, parent), m_onDoubleClick(std::move(onDoubleClick)) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        event->accept();
        // Queued on the label itself: the handler returns first, so ShowEmpty(false) can delete
        // the label during the load. The callback is captured by value and does not depend on the
        // label's member.
        QMetaObject::invokeMethod(
            this, [request = m_onDoubleClick] { if (request) request(); }, Qt::QueuedConnection);
    }

private:
    std::function<void()> m_onDoubleClick;
};

} // namespace

TfraContentsPage::TfraContentsPage(QWidget* parent) : TfraTreeViewPage(parent) {
    setObjectName(QStringLiteral("fraContentsPage"));
    Tree()->OnRunNode = [this](TCustomQzNode* node) {
        if (OnEditNode) OnEditNode(node);
    };
    // voShowHidden is a bit position, not a mask, hence the shift.
    Tree()->SetOptionsEx(Tree()->GetOptionsEx() | (1u << voShowHidden));
    Tree()->Model().SetShowHidden(true);
    m_savedLabel = new QLabel(this);
    m_savedLabel->setObjectName(QStringLiteral("lblSaved"));
    m_savedLabel->setWordWrap(true);
    m_savedLabel->setContentsMargins(4, 2, 4, 2);
    m_savedLabel->hide();
    if (layout()) layout()->addWidget(m_savedLabel);
    m_readOnlyLabel = new QLabel(this);
    m_readOnlyLabel->setObjectName(QStringLiteral("lblReadOnly"));
    m_readOnlyLabel->setWordWrap(true);
    m_readOnlyLabel->setContentsMargins(4, 2, 4, 2);
    // Marked as a warning is, in the style's own colours.
    m_readOnlyLabel->setAutoFillBackground(true);
    m_readOnlyLabel->setBackgroundRole(QPalette::ToolTipBase);
    m_readOnlyLabel->setForegroundRole(QPalette::ToolTipText);
    m_readOnlyLabel->hide();
    // A box layout can take the label at its start; any other layout gets it at the end.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(0, m_readOnlyLabel);
    else if (layout())
        layout()->addWidget(m_readOnlyLabel);
}

TfraContentsPage::~TfraContentsPage() = default;

void TfraContentsPage::ShowSaved(const QString& text) {
    m_savedLabel->setText(text);
    m_savedLabel->setVisible(!text.isEmpty());
}

void TfraContentsPage::ShowReadOnly(const QString& text) {
    m_readOnlyLabel->setText(text);
    m_readOnlyLabel->setVisible(!text.isEmpty());
}

void TfraContentsPage::ShowEmpty(bool empty) {
    // Another catalog, or none: what was said of the last save is past.
    ShowSaved(QString());
    QWidget* area = Tree()->parentWidget();
    if (!empty) {
        // Deleting the label must also null m_emptyLabel, as a QPointer does: the next
        // ShowEmpty(true) tests it to decide whether to build a new one.
        delete m_emptyLabel.data();
        Tree()->show();
        return;
    }
    if (!m_emptyLabel) {
        auto* label = new TEmptyLabel(CatalogEditEmptyText, area, [this] {
            if (OnLoadRequest) OnLoadRequest();
        });
        label->setObjectName(QStringLiteral("lblEmpty"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        label->setAutoFillBackground(false);
        if (area && area->layout()) area->layout()->addWidget(label);
        m_emptyLabel = label;
    }
    Tree()->hide();
    m_emptyLabel->show();
}
