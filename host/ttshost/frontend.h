// The front end of the engine in one run: the text normaliser's chunks, each passed through the
// phonetic module, one phone string a chunk.
#pragma once

#include "hostlib/engine.h"
#include "options.h"
#include "ppinput.h"

// 0 every chunk went through; 1 a module call failed.
int runFrontEnd(const Options& options, host::Engine& engine, PpFeed& feed, LdrRecord* rec);
