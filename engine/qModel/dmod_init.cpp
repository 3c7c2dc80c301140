// Model system start-up and shutdown.
#include "qModel.h"

int dModInit() { return 0; }
int dModTerm() { return 0; }
int dModArraysAlloc() { return 0; }
