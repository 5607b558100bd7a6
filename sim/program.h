#pragma once

// rimbota-tvsim as a whole: reads its command line, listens, and serves
// until it is stopped.

namespace rimbota::cli {

// argv as UTF-8; the exit status.
int RunTvSim(int argc, char** argv);

} // namespace rimbota::cli
