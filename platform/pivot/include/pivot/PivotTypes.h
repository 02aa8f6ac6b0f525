#pragma once
// The small vocabulary of the pivot engine: where a field sits, how its numbers are aggregated,
// what its group footers show and how its members are ordered. The ordinals are those the pivot
// component stores and passes on (orientation 0..4; data type 1 alphabetic, 2 numeric).

#include <cstdint>

enum class TPivotOrientation : std::uint8_t { Hidden = 0, Column = 1, Row = 2, Data = 3, Page = 4 };
inline constexpr int PivotOrientationCount = 5;

enum class TPivotAggregate : std::uint8_t { Sum, Count, Avg, Max, Min, StDev, StDevP, Var, VarP };

// What a group footer (a subtotal row or column, or the grand total) shows for a data field:
// the sum, mean or number of the group's values, or the data field's own aggregate of them.
enum class TPivotFooterType : std::uint8_t { None, Sum, Average, Count, Calculated };

// How members of a dimension are compared: as texts or as numbers (texts that are no numbers
// fall back to text order).
enum class TPivotDataType : std::uint8_t { Alphabetic = 1, Numeric = 2 };

// Members ordered by the total of one data field instead of by their own values.
enum class TPivotRankStyle : std::uint8_t { None, Descending, Ascending };

// How a data field shows its numbers.
enum TPivotDisplayMode : int { pdmNormal = 0, pdmRowPercent = 1, pdmColPercent = 2 };

// One of the two axes of the grid.
enum class TPivotAxis : std::uint8_t { Rows, Columns };
