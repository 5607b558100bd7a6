// rimbota-tvsim: a TV on loopback. Accepts connections as a TV's network
// remote service does, reads each one to its end, decodes the message and
// prints one JSON object per line. Each part has a file of its own
// (sim/program.cpp puts them together).

#include "cli/program_arguments.h"
#include "sim/program.h"

int main(int argc, char** argv) {
    rimbota::cli::ProgramArguments arguments(argc, argv);
    return rimbota::cli::RunTvSim(arguments.Count(), arguments.Values());
}
