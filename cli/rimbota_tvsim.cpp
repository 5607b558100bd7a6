// rimbota-tvsim: a TV on loopback. Accepts connections as a TV's network
// remote service does, reads each one to its end, decodes the message and
// prints one JSON object per line. Each part has a file of its own
// (cli/tvsim_program.cpp puts them together).

#include "cli/program_arguments.h"
#include "cli/tvsim_program.h"

int main(int argc, char** argv) {
    rimbota::cli::ProgramArguments arguments(argc, argv);
    return rimbota::cli::RunTvSim(arguments.Count(), arguments.Values());
}
