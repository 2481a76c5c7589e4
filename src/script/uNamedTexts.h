#pragma once
// The data check of the names that scripts and tables give to zone effects and help texts:
// a name that nothing defines. Runs once the world stands. Where the table or folder that
// would define the names is missing, its own warning says it for every name.
#include <string>
#include <vector>

// One line per fault; empty when every name resolves.
std::vector<std::string> CheckNamedTexts();
