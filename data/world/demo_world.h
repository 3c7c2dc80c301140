// The demo world, built in code until the world script and the scene file
// can carry it: textured ground tiles over a grid of partition cells with sea
// around the land, a runway, hangars and a tower as LOD pairs, trees, a sky
// that follows the cameras, the field's lights and the sun (demo_lights), and
// two cameras (the main view and an inset from the tower) with their windows.
#pragma once
#include "qClass.h"

struct DemoWorld {
  dwNode* world;
  dwNode* sky;
  dwNode* camera1;   // the main view, following the flight path
  dwNode* window1;
  dwNode* camera2;   // the tower's inset view
  dwNode* window2;
};

// Builds the world for a screen of the given size into the scene graph and
// the model tables, and loads its textures from the texture archives. The
// video mode must be open (colours are packed in its screen format) and the
// node pool, the model tables and the texture directory started. False when a
// table ran out or a texture is missing from the archives; the nodes made so
// far stay in the pool.
bool demoWorldBuild(int width, int height, DemoWorld* out);

// The recorded flight of the main camera: its position and angles at a time
// in seconds from the start.
void demoFlightPose(float seconds, qVec3* position, qEuler* angles);
// Puts the main camera at its pose of that time.
void demoFlightPlace(const DemoWorld& demo, float seconds);
