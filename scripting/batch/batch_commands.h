#pragma once
// The batch commands of the application's menu. Each runs whole on the interface thread and
// reports through message boxes and the text files it appends to.

namespace batch {

// A numbered set of random problems, with their optimal tours when asked, a log and a test list.
void OnMakeManyTests();
// The same with square rings of walls between the cities, solved by the depth-first search.
void OnMakeManySquares();
// The optimal tour of every problem of a list, with a table of the lengths for a test list.
void OnDfsSolveMany();
void OnCombinationSolveMany();
// Names every problem of a list whose cities cannot all reach each other.
void OnCheckValidityMany();
// Writes each problem's city-to-city distances beside it as "<problem>.matrix".
void OnOutputDistanceMatrixMany();
// The selected classic pyramid built and solved over a list, one statistics row per tour.
void OnPyramidSolveMany();
// One table row per problem of a test list: distortion by the obstacles, the optimal lengths
// and each participant's tour against them.
void OnAnalyzeSubjectTours();

}  // namespace batch
