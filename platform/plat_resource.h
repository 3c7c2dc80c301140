// The program's resources: files laid out by the build in the "res" folder
// beside the program (bitmaps, menus, the string table), found there whatever
// the current folder is, as resources bound into a program would be.
#pragma once
#include <map>
#include <string>

// "<program folder>/res/<fileName>", whether it exists or not.
std::string platResourcePath(const char* fileName);
// A text resource read whole; false when it is missing or larger than 1 MiB.
bool platResourceReadText(const char* fileName, std::string* text);
// A string of the string table "strings.txt" (lines "NUMBER TEXT"); null when
// the table has no such number. The pointer stays valid for the run.
const char* platResourceString(int id);
// The lines of a string table that make sense (the rest are skipped), into
// `strings` by number.
void platResourceParseStrings(const std::string& text, std::map<int, std::string>* strings);
