/*
 * Identifies a file by its status alone, leaving the descriptor unused.
 */
#include "util/file_identity.h"

namespace arecon {

FileIdentity identityOf(int, const struct stat& status) {
    return identityOf(status);
}

}  // namespace arecon
