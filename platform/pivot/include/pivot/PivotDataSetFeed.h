#pragma once
// Feeding a pivot from a dataset: every record of the dataset, each fed field taking the value
// of the dataset field of its source name. The dataset's position is kept and its controls stay
// disabled while it is walked.

class TDataSet;
class TPivotCube;

// Clears the cube's records and feeds the dataset's; raises the dataset's field-not-found error
// for a source name the dataset lacks (the dataset is back on its record all the same).
void FeedPivotFromDataSet(TPivotCube& cube, TDataSet& dataSet);
