// The individuals of a GEDCOM file as a plain list, for finding the start
// person: one tab-separated line each, in RIN order.
#pragma once

#include <cstdio>

namespace chart {

/// Builds or reuses the index of `gedcomPath`, opens it and writes on `out`
/// "RIN\t@XREF@\tfull name\tbirth date\tdeath date\n" for every individual;
/// the index files are deleted afterwards when -d is set.
void listIndividualsOfFile(const char* gedcomPath, std::FILE* out);

}  // namespace chart
