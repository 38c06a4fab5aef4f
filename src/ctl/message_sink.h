// Where the control file's reader and the output check tell what the user
// must read: a warning while the run goes on. The passes' Progress
// (convert/progress.h) is one, so the panel and the line printer show these
// as they show the passes' own.
#pragma once

#include <string>
#include <string_view>

namespace arecon {

// A message kept to be told later, as MessageSink::message takes it.
struct Message {
    std::string text;
    std::string detail;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // `text` fits the panel's message line; `detail` (where, and why) is
    // what the line has no room for.
    virtual void message(std::string_view text, std::string_view detail) = 0;
};

}  // namespace arecon
