#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/capture_backend.h"

int main(int argc, char** argv) {
    ombrix::prepare_process();
    const std::vector<std::string> args(argv + 1, argv + argc);
    QCoreApplication app(argc, argv);  // Qt Network needs one
    // The main window is not built yet: without a command the program shows
    // how to use the command line.
    return ombrix::run_cli(args, std::cin, std::cout, std::cerr);
}
