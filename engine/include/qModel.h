// Polygon models, materials, lights and the per-node pipeline.
#pragma once

int dModInit();
int dModTerm();
int dModArraysAlloc();
