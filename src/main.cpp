#include "app/startup.h"

int main(int argc, char** argv) {
    return taktstube::app::main(argc, argv);
}
