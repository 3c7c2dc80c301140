// The projectile module.
#pragma once

int qWepSetSaveContext(void* saveRegistry);
int qWepInit();
int qWepShutdown();
