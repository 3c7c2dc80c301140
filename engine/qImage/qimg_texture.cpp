// Texture directory and texture archives.
#include "qImage.h"

namespace {
int s_textureArchives = 1;
}

int qImgTextureDirReset(int) { return 0; }
void qImgSetTextureArchives(int on) { s_textureArchives = on ? 1 : 0; }
int qImgTextureArchives() { return s_textureArchives; }
