#pragma once
// Bar items any window may place through bar customisation: TQzBarDBState, a button that shows
// the state of a dataset, and TQzBarAppRun, a button whose links each stand for a catalog
// document (their Lines "ContentsID", "NodeID" and optionally "AppName"). Both classes are
// offered to bar customisation while this library is loaded. Main thread only.

#include <dataset/DataSource.h>
#include <variant/Guid.h>
#include <widgets/BarManager.h>

#include <QPixmap>
#include <array>

class TCustomQzContentNode;

class TQzBarDBState;

// Tells its button of every change of the dataset's active and editing state.
class TQzDBStateDataLink : public TDataLink {
public:
    explicit TQzDBStateDataLink(TQzBarDBState* button) : m_button(button) {}

protected:
    void ActiveChanged() override;
    void EditingChanged() override;

private:
    TQzBarDBState* m_button;
};

class TQzBarDBState : public TBarButton {
    Q_OBJECT
public:
    // The glyph of each state is a cell of the strip, GlyphWidth × GlyphHeight.
    static constexpr int GlyphWidth = 11;
    static constexpr int GlyphHeight = 12;
    static constexpr int StateCount = 7;
    // Captions of the states dsInactive … dsFilter, in their order.
    static const std::array<QString, StateCount>& StateCaptions();

    TQzBarDBState(TBarManager* manager, QObject* owner);
    ~TQzBarDBState() override;

    // The source watched; the button is enabled exactly while it has one. A destroyed source is
    // let go.
    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    // The state shown (0 inactive … 6 filter).
    int State() const noexcept { return m_state; }
    // Brings the glyph, caption and hint up to the dataset's state.
    void UpdateState();

    bool Enabled() const override;

protected:
    void LinkCreated(TBarItemLink* link) override;

private:
    TQzDBStateDataLink m_link;
    QPixmap m_strip;
    int m_state = -1;
};

class TQzBarAppRun : public TBarButton {
    Q_OBJECT
public:
    using TBarButton::TBarButton;

    // What the link last clicked stands for (ClickItemLink): its "AppName" (empty without one);
    // the GUIDs of "ContentsID" and "NodeID" (the null GUID without a link or for a text that is
    // no GUID); its user caption, or the item's caption when it has none.
    QString GetAppName() const;
    TGUID GetContentsID() const;
    TGUID GetNodeID() const;
    QString GetUserCaption() const;

    // Runs the document the clicked link stands for through the console; nothing outside a
    // console or for a link that names no document. Errors are shown to the user.
    void Click() override;

protected:
    QString LinkHint(const TBarItemLink* link) const override;

private:
    TGUID LinkGUID(const QString& name) const;
};

// Makes `link` stand for `node`: its user caption becomes the node's caption, its lines name the
// node's catalog and the node, and it is marked as carrying its own parameters (udLinkParams).
void UpdateBarAppRunParams(TBarItemLink* link, const TCustomQzContentNode* node);
