#pragma once
// Results of a modal run: what ShowModal and the dialog components return, and what a button
// gives its form when pressed.

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;
// The system's own results, beyond the standard ones: the buttons "Закрыть" and "Продолжить".
inline constexpr int mrClose = 11;
inline constexpr int mrContinue = 12;
