#pragma once

#include <ostream>

namespace stage2d::xiangqi {

// The xiangqi_bench command line (arguments after the program name):
//   perft DEPTH [FEN]   prints "nodes N" and "nps X" on their own lines
//   search LEVEL [FEN]  prints "move M depth D nodes N nps X" (empty book)
// A malformed argument or FEN gives one line on `err` and status 2.
int runBenchCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace stage2d::xiangqi
