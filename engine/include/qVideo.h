// The display layer: video modes, the three display buffers and the driver table.
#pragma once
#include <cstdint>

struct PlatWindow;

enum : int {
  QVID_OK = 0,
  QVID_NOT_OPEN = 0x5A560000,
  QVID_ALREADY_OPEN = 0x5A560001,
  QVID_DEVICE_FAILURE = 0x5A56FFFF,
};

int qVidReset();
int qVidOpen(PlatWindow* window, int hardwareMode, int primaryLockable, int mode);
int qVidClose();
int qVidIsOpen();
int qVidHardware();              // 0 software, 1 Direct3D
int qVidDisplayWidth();
int qVidDisplayHeight();
int qVidSetClearEnabled(int flag);
void qVidUpdateClientRect();

// Buffers.
int qVidClearRender();
int qVidClearBack();
int qVidPresent();
