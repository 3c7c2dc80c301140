// The demo world as the programs and tests that show it load it: the world
// script of the first mission run by the engine's interpreter, then the nodes
// the views need found by name; and the recorded flight of the main camera.
#pragma once
#include "qClass.h"

struct DemoScene {
  dwNode* world;
  dwNode* sky;
  dwNode* camera1;   // the main view, following the flight path
  dwNode* window1;
  dwNode* camera2;   // the tower's inset view
  dwNode* window2;
};

// Once the video mode is open, starts what the demo world is loaded into and
// drawn with: the back buffer as the render target of that mode, the node pool,
// the model tables, and the texture directory looking in the run folder's qbd.
void demoSceneStart();

// Reads the model file "qbd/models.qbd" and runs "support\c1\load_m01.dw"
// (the current folder is the run folder), as a mission does, for a
// screen of the given size and loads the textures it names. The video mode
// must be open and the node pool, the model tables and the texture directory
// started (demoSceneStart). False, with the script's messages on standard error, when a node is
// missing or a texture could not be loaded.
bool demoSceneLoad(int width, int height, DemoScene* out);

// The main camera's position and angles at a time in seconds from the start.
void demoFlightPose(float seconds, qVec3* position, qEuler* angles);
// Puts the main camera at its pose of that time.
void demoFlightPlace(const DemoScene& demo, float seconds);
