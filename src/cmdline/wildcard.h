// Expansion of '*' and '?' arguments into the sorted names that match them.
#pragma once

namespace cmdline {

/// Replaces the argument list by one in which every wildcard argument stands
/// for the sorted directory entries that match it; unchanged if none has one.
void dosWld(int& argc, char**& argv);

/// Gives back the lists of the last expansion, which must no longer be used (tests).
void releaseWildcardLists();

}  // namespace cmdline
