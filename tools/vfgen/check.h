// Validator of a voice database: refuses what the unit selector must never meet.
#pragma once

#include <string>
#include <vector>

#include "voicedb.h"

// Faults found in an opened voice, at most `limit` of them; empty when the voice is sound.
std::vector<std::string> vfgen_Check(const VoiceDb& db, size_t limit = 20);
