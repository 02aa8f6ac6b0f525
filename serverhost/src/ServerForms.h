#pragma once
// What the server's small windows share.

class QWidget;
class TQzButton;

// "Закрыть": the default and the cancel button of `form`, ending its modal run with mrCancel.
TQzButton* NewCloseButton(QWidget* form);
