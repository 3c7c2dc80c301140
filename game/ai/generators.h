// The enemy generators of a mission (egen.qrd).
#pragma once

int GeneratorsLoad(const char* file);
void GeneratorsEnable(int on);
void GeneratorsReset();
void GeneratorsFree();
