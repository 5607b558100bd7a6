// rimbota-send: the remote from a shell. Sends key codes or texts to the TV
// named in the settings file, one connection per command, and prints one line
// per outcome in the words of the remote's log; why a command failed goes to
// standard error. Each mode has a file of its own (cli/send_program.cpp
// dispatches to them).

#include "cli/program_arguments.h"
#include "cli/send_program.h"

int main(int argc, char** argv) {
    rimbota::cli::ProgramArguments arguments(argc, argv);
    return rimbota::cli::RunSendProgram(arguments.Count(), arguments.Values());
}
