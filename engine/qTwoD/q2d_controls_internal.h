// Helpers shared by the sources of the controls built on buttons.
#pragma once

#include "qTwoDControls.h"

struct qRdrNode;

// Takes the element out of the list it is in, then deletes it.
void q2DDeleteElement(CQ2DElement* element);
// An image reference of the cache for 2-D drawing, or null; released with qImgRelease.
ImageRecord* q2DControlImage(const qRdrNode* block, const char* key);
void q2DReleaseImage(ImageRecord*& image);
// A value that is a list of blocks, or one block written as the value itself.
int q2DBlockCount(const qRdrNode* value);
const qRdrNode* q2DBlock(const qRdrNode* value, int index);
// The extent of a label by its alignment, one line high; false for none.
bool q2DLabelExtent(CQ2DText* label, RenderRect* out);
// The font, colours, shadow, alignment and background of one text onto another.
void q2DCopyTextLook(const CQ2DText* from, CQ2DText* to);
