#pragma once
// Placement and look settings that the system's controls share.

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBorderStyle { bsNone, bsSingle };
enum THelpType { htKeyword, htContext };

// A rectangle by its edges, right and bottom exclusive, as the layout rules count them.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// a * b / c rounded to the nearest integer, as dialog units are scaled.
int MulDiv(int a, int b, int c);
