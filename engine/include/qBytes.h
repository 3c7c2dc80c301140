// The engine's formats read and write their fields with the byte codecs and
// bounded readers that the platform's network service shares.
#pragma once
#include "plat_bytes.h"
