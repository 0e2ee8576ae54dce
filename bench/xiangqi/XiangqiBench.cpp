// xiangqi_bench perft DEPTH [FEN] | search LEVEL [FEN]
#include <iostream>

#include "game/xiangqi/BenchCommand.h"

int main(int argc, char** argv) { return stage2d::xiangqi::runBenchCommand(argc - 1, argv + 1, std::cout, std::cerr); }
