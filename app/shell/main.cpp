// Entry point of the velmo program.
#include "app/shell/runmodes.hpp"

int main(int argc, char* argv[]) { return velmoMain(argc, argv); }
