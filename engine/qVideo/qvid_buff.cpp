// The render, back and primary buffers.
#include "qVideo.h"

int qVidClearRender() { return QVID_OK; }
int qVidClearBack() { return QVID_OK; }
int qVidPresent() { return QVID_OK; }
