// Entry point of the velmo program.
#include "app/shell/guifrontend.hpp"
#include "app/shell/runmodes.hpp"

int main(int argc, char* argv[]) {
    installGuiFrontEnd();
    return velmoMain(argc, argv);
}
