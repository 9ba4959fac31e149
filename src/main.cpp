#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/capture_backend.h"
#include "platform/paths.h"
#include "ui/gui_main.h"

int main(int argc, char** argv) {
    ombrix::prepare_process();
    const std::vector<std::string> args = ombrix::command_line_arguments(argc, argv);
    // Without a command the program is the window; with one, the command line.
    if (args.empty()) return ombrix::ui::run_window_program(argc, argv);
    QCoreApplication app(argc, argv);  // Qt Network needs one
    return ombrix::run_cli(args, std::cin, std::cout, std::cerr);
}
