// Reader trees: start and stop of the reader and its archive list.
#include "qReader.h"

int qRdrInit(const char*) { return 0; }
int qRdrTerm() { return 0; }
int qRdrAddArchive(const char*, int) { return 0; }
int qRdrDropArchives(int) { return 0; }
qRdrNode* qRdrLoad(const char*) { return nullptr; }
void qRdrFree(qRdrNode*) {}
