#include "arecon/driver.h"

#include <csignal>

int main(int argc, char** argv) {
    // Past a file-size limit a write must fail and be reported, not end the
    // process with its temporary output left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return arecon::runArecon({argc > 0 && argv[0] ? argv[0] : "", nullptr});
}
