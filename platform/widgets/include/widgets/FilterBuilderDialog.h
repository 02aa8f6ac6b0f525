#pragma once
// The plain dialog over a condition builder: its conditions in a filter box, OK and Отмена.

#include <QString>

class QWidget;
class TFilterBuilder;

// Prompt of the filter box's last row.
inline const QString RSFilterBoxEmptyRow = QStringLiteral("<Щелкните здесь для добавления нового условия>");

// Shows the dialog modally; true when the user confirmed. The builder keeps what was edited
// either way (callers that must keep the old conditions save them first).
bool ExecuteFilterBuilderDialog(TFilterBuilder& builder, const QString& caption, QWidget* parent = nullptr);
