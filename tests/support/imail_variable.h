// Sets IMAIL for one test and puts the old value back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace arecon::testing {

class ImailVariable {
public:
    ImailVariable() {
        if (const char* old = std::getenv("IMAIL"))
            saved_ = old;
    }
    ImailVariable(const ImailVariable&) = delete;
    ImailVariable& operator=(const ImailVariable&) = delete;
    ~ImailVariable() {
        if (saved_) {
            ::setenv("IMAIL", saved_->c_str(), 1);
        } else {
            ::unsetenv("IMAIL");
        }
    }
    void set(const std::string& value) { ::setenv("IMAIL", value.c_str(), 1); }
    void unset() { ::unsetenv("IMAIL"); }

private:
    std::optional<std::string> saved_;
};

}  // namespace arecon::testing
