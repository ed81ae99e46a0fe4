#pragma once
// The parameter dialogs of the tree pyramids, asked through the UI port on the calling thread:
// each fills its fields from the pyramid, stores what an OK could read and opens again after
// "An entry was not valid."; false on Cancel.

namespace pyramids {

class BisectionPyramid;
class CutPyramid;
class TreePyramid;

// Translation x and y, and the overlap in [0, 1), read in single precision.
bool AskCutParameters(CutPyramid& pyramid);
// The max kernel grid size; a size that makes no grid (g + 6 <= 0) is not valid.
bool AskBisectionParameters(BisectionPyramid& pyramid);
// The solve settings: the two search windows, the start city, the insert method by name and the
// balance and compact flags.
bool AskSolveSettings(TreePyramid& pyramid);

}  // namespace pyramids
