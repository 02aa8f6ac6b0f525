#pragma once
// The component palette: a page for each palette page registered for the designer (the classes
// in the order they were registered) and a button for each class, with the class's picture and
// its hint (TDesignClass) where it has them. A click chooses the class the designer places next;
// the arrow button goes back to selecting.

#include <QWidget>

class QTabWidget;

class TComponentPalette : public QWidget {
    Q_OBJECT
public:
    explicit TComponentPalette(QWidget* parent = nullptr);
    // Reads the palette again from the registrations (after packages came or went).
    void Refresh();

Q_SIGNALS:
    void ClassChosen(const QString& className);

private:
    QTabWidget* m_pages = nullptr;
};
