#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace ombrix {

// Runs one subcommand (args without the program name) after start-up and
// returns the exit code: 0 success, 1 the operation failed, 2 wrong usage.
int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

void print_usage(std::ostream& out);

}  // namespace ombrix
