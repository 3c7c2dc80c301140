// The game's main window.
#pragma once
#include "qGameFrame.h"

class Vexlan2Frame : public CQGameFrame {
public:
  Vexlan2Frame();
  const char* GetTitleText() const override;
};
