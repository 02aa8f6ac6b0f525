#pragma once
// A desktop of a test's own: a virtual X display (Xvfb, on the first free display number), with a
// tray on it (trayer) unless asked for none, ended with the object.

#include <QProcess>
#include <QString>

class TVirtualDesktop {
public:
    explicit TVirtualDesktop(bool withTray = true);
    ~TVirtualDesktop();
    TVirtualDesktop(const TVirtualDesktop&) = delete;
    TVirtualDesktop& operator=(const TVirtualDesktop&) = delete;

    // Empty when the desktop runs, else why it does not.
    const QString& Error() const { return m_error; }
    // The display's name, such as ":1".
    const QString& Name() const { return m_name; }

private:
    QProcess m_display;
    QProcess m_tray;
    QString m_name;
    QString m_error;
};
