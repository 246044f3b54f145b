// Unformatted save and restore of a restraint list on a stream the caller
// has opened: the count, then per restraint its atom count and a record of
// kind, atoms, value, target and sigma (framed sequential records).
#pragma once

#include <istream>
#include <ostream>

#include "core/restraints/restraint_record.hpp"
#include "core/util/errormod.hpp"

namespace rrestr {

void save_restraints(std::ostream& out, const RestraintList& list);
/// A count of 0 leaves the list as it was.  A short or damaged stream gives
/// "Error on reading restraints information"; the records read before the
/// damage keep what they read.
void read_restraints(std::istream& in, RestraintList& list, errormod::ERROR_TYPE& error);

}  // namespace rrestr
