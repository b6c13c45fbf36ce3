// The name of the program's window: each program in a desktop build gets a
// definition of its own, made by desktop/CMakeLists.txt ("fadefx", "driftfx").
#pragma once

extern const char kWindowName[];
