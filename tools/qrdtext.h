// The readable text form of reader trees, used by qrdc and the data build.
//
//   # a comment runs to the end of the line
//   (                       a list; () is the empty list
//     VMode 5               an int: 5, -3, 0x1F (decimal or hex, 32 bits)
//     SoundVolume 1.0       a float: a '.' or an exponent makes it one (1.0, 2e3);
//                           +inf, -inf, nan and nan:7fc00001 (raw bits) spell the rest
//     Path "..\data\x"      a quoted string keeps every byte as written, backslashes
//                           too; a quote inside is written twice ("")
//     TRUE                  a bare word is a string; one that starts like a number
//                           (3D, 1.2.3) is an error and must be quoted
//   )
// The file holds exactly one node, the root. Printing a tree and parsing the text
// again gives the same tree, so text -> qrd -> text -> qrd repeats the bytes.
#pragma once
#include <string>

#include "qReader.h"

// Parses a whole text; null with "FILE:LINE:COLUMN: message" in *error on failure.
qRdrNode* qrdtParse(const std::string& text, const std::string& fileName, std::string* error);
// The text form of a tree, ending in a newline.
std::string qrdtPrint(const qRdrNode* root);
