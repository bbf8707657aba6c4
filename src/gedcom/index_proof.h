// The proof of index files that a run would reuse (internal to the module):
// their dates say they are current, but a disk, a backup tool or a user may
// have changed them, or put back an older GEDCOM file under them.
#pragma once

namespace gedcom {

/// Whether the three index files of `gedcomPath` (named in the module state)
/// hold byte for byte what buildIndex would write for the file as it is now:
/// every entry of the rin and mrin files and every tag record points at the
/// record line of its cross-reference, of its kind, in file order; every tag
/// record is reached once, from the head of its name's bucket; the counts
/// agree. One pass over the GEDCOM file, as the build makes. A read that
/// fails ends the run (so does a file that cannot be opened, as in openIndex).
bool indexMatchesGedcom(const char* gedcomPath);

}  // namespace gedcom
