// The Windows program's entry point. mingw-w64's start-up code calls main() in a program for the
// windows subsystem too, with the command line split by the system's quoting rules.
#include <string>
#include <vector>

#include "app/entry.h"

int main(int argc, char** argv) { return telquorin_main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)); }
