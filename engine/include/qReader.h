// Reader trees (.qrd) and the reader's list of archives.
#pragma once

int qRdrInit(const char* directory);
int qRdrTerm();
int qRdrAddArchive(const char* archiveName, int isDefault);
int qRdrDropArchives(int all);

struct qRdrNode;
qRdrNode* qRdrLoad(const char* fileName);
void qRdrFree(qRdrNode* tree);
