// The tests' sizes of the teams, linked in place of the library's, which
// reads the system's load: here a team has the members it asks for, up to
// the processors online (two at the least) or up to a size a test fixes,
// whatever else the machine is doing. So a test of the team runs a real
// team on a busy machine too, and can tell how large its teams were.
#pragma once

namespace zeva::detail {

// From now on a team may have `size` members (0: as many as are online,
// two at the least).
void team_fix_size(int size);

// The most members a team was granted since the process started.
int largest_team();

}  // namespace zeva::detail
