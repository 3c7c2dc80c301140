// Enemy generators: the file is not read yet, so a mission has none.
#include "generators.h"

int GeneratorsLoad(const char*) { return 0; }
void GeneratorsEnable(int) {}
void GeneratorsReset() {}
void GeneratorsFree() {}
