// What the image library's source files share among themselves.
#pragma once
#include <cstdint>
#include <cstdio>

struct ImageRecord;
struct QImgDisplay;

// The display layer as it registered, or one with nothing open.
const QImgDisplay& qimgDisplay();
// The screen's pixel format, as the display layer reports it.
bool qimgScreen555();
// 565 to 555 in place.
void qimgConvert565To555(uint16_t* values, size_t count);

// Shade growth over the texture directory and the archive palettes: every
// texture image with its own palette and every archive palette is grown to
// carry `sets` shade sets and gets the levels of set `set` filled.
void qimgGrowTexturePalettes(int set, int sets);
// An image whose archive palette it shares is going away or losing its palette.
void qimgForgetSharedUser(ImageRecord* image);
// The archive sets of the image list are destroyed (module stop).
void qimgDestroyImageSets();
// Forgets every shade set (the textures are freed).
void qimgClearShades();
// The value of the texture-memory setting, 0 when it is missing.
int qimgTextureMemorySetting();
