// The frame's main process asks the device file for the algorithm; these tests build none.
#include "frame/LM_Main.h"

VNAlgorithm* AlgoCreate() { return nullptr; }
