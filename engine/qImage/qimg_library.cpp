// Image module start and stop.
#include "qImage.h"

int qImgInit(const char*, int) { return 0; }
int qImgTerm() { return 0; }
