// The compiled rule bases with the runtime's module tables in place of the entries their
// sources declare (the sources declare, by the same names, the entries they call).
#pragma once

#include "lm/rule.h"

rule_Base g2p_WithModuleTable(const rule_Base& compiled, bool main);
