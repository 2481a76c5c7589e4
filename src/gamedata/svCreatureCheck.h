#pragma once
// The data check of the creature and object tables and of every map's placement files: names
// that no table defines. Runs after the start-up, because the NPC table loads before the items.
#include <string>
#include <vector>

// One line per fault, in file order; empty when every name resolves. The placement rows'
// script numbers go through the script binding check, which reports them itself once the
// script list is loaded. The NpcSetting files that rows name, or that kinds read by their
// own name, are checked too (a missing one is a warning).
std::vector<std::string> CheckCreatureNames();
