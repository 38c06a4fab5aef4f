// Errors of the file layers as the tests compare them: by what went wrong,
// not by the file named, so that a table of cases can hold an errno value,
// a refusal or no error at all.
#pragma once

#include "util/error.h"

#include <ostream>

namespace arecon {

inline bool operator==(const Error& error, const Error& expected) {
    return error.systemCode == expected.systemCode && error.refusal == expected.refusal;
}
inline bool operator==(const Error& error, int code) {
    return code == 0 ? !error : error.is(code);
}
inline bool operator==(const Error& error, Refusal why) {
    return error.is(why);
}

inline std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << "{errno " << error.systemCode << ", refusal " << static_cast<int>(error.refusal) << ", " << error.path
               << "}";
}
inline std::ostream& operator<<(std::ostream& out, Refusal why) {
    return out << "refusal " << static_cast<int>(why);
}

}  // namespace arecon
