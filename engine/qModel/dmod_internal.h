// What the model module's source files share among themselves.
#pragma once
#include <cstdint>
#include <cstdio>

struct Material;
struct MaterialCycle;

// Calls fn for the material of every polygon of every model record.
void dmodForEachPolygonMaterial(void (*fn)(Material*));

// The display layer's count of presented frames.
uint32_t dmodFrameCounter();
// The slot a cycle position shows, always within 0 .. capacity-1.
int dmodCycleSlot(const MaterialCycle* cycle, double position);

// The model table, allocated by dModArraysAlloc and freed by dModTerm.
void dmodModelTableAlloc();
void dmodModelTableFree();

// The scene file's side of the model table.
struct Model3D;
int dmodModelFreeHead();
bool dmodModelInUse(int index);
// Replaces the table by `size` records (their bodies move into the table) with
// the free list starting at freeHead; null records empty the table instead.
bool dmodModelTableAdopt(Model3D* records, const uint8_t* inUse, int size, int freeHead);
// What a material index of a polygon names: -1 no material in use, 0 plain, 1 textured.
int dmodMaterialKind(int index);
