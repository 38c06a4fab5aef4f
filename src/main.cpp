#include "arecon/driver.h"

int main(int argc, char** argv) {
    return arecon::runArecon({argc > 0 && argv[0] ? argv[0] : "", nullptr});
}
