// Images, the image cache, textures and fonts.
#pragma once

int qImgInit(const char* fontsFile, int flags);
int qImgTerm();
int qImgTextureDirReset(int flag);
void qImgSetTextureArchives(int on);
int qImgTextureArchives();
