#pragma once
// Where no one can see a window (the offscreen and minimal platforms), a message box would wait
// for ever: its text goes to the standard error instead, and the box is answered as closing it
// would (its cancel button, else its last one), so that a program started without a screen ends.

#include <QString>

// Puts that answer in place for the whole program when the platform shows no windows; `program`
// begins each line.
void AnswerBoxesWithoutScreen(const QString& program);
