#pragma once
// A label that shows a web or mail address as a link: underlined in the palette's link colour,
// with a pointing hand over it. A click (or Execute) opens the address with the desktop's program
// for it: the browser, the mail program. Only web addresses (http, https) and mail addresses
// (mailto) are opened, so a label's text can never start a local program or open a file; a text
// without a scheme is a mail address when it holds "@" and no "/", else a web address.

#include <QLabel>
#include <QString>
#include <QUrl>

class TQzLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TQzLinkLabel(QWidget* parent = nullptr);

    // The address shown (and opened).
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

    // The address a click opens; an empty URL when the caption is no web or mail address.
    QUrl LinkURL() const;
    // Opens the address; false when there is none or the desktop could not open it.
    bool Execute();

Q_SIGNALS:
    // After a click, whatever the outcome of opening the address.
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyLook();

    QString m_caption;
    bool m_pressed = false;
};
